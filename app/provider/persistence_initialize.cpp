/*
 * Opens the settings at start and returns a PersistenceService that is ready for use. One run
 * picks the file, settles its version, migrates an earlier layout, and then fills in what is
 * missing: token, alias, identity and colour mode. The steps share the service under construction
 * and the legacy flag. Migration has to come before the filling, because it may exchange the store
 * that later writes go to. Losses the user should know about are gathered as start notices.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/alias.h"
#include "provider/persistence_service.h"
#include "provider/security_context.h"
#include "provider/shared_preferences_file.h"
#include "util/atomic_file.h"
#include "util/native/data_protection.h"
#include "util/platform_helpers.h"

namespace bryndle {

namespace {

using Json = nlohmann::ordered_json;

const Logger& initializeLog() {
  static const Logger instance(logger_names::persistenceService);
  return instance;
}

}  // namespace

// The steps of opening the settings at start, in their order.
class PersistenceInitializer {
 public:
  explicit PersistenceInitializer(PersistenceOptions options) : options_(std::move(options)) {}

  // Runs once per object, since the finished service is moved out at the end. A PersistenceError
  // from the migration passes through to the caller.
  std::unique_ptr<PersistenceService> run() {
    chooseStore();
    const std::optional<int> version = readVersion();
    // The first read of the file moved it aside when it could not be read.
    if (const auto& aside = service_->store_->movedAsideCopy()) {
      service_->startNotices_.append(
          QStringLiteral("The settings file could not be read, so all settings start afresh: the "
                         "alias, favourites, receive history, PIN, quick save and every other "
                         "setting are back to their defaults. The old file is kept as %1")
              .arg(*aside));
    }
    initializeLog().info(QStringLiteral("Existing version: ") +
                         (version ? QString::number(*version) : QStringLiteral("null")));
    // A legacy file without a version counts as version 1 and is migrated. Any other file without
    // one means a first start. A version at or above the current one is left as it is.
    if (version || legacy_) {
      const int from = version.value_or(1);
      if (from < kSettingsVersion) migrate(from);
      service_->firstAppStart_ = false;
    } else {
      service_->firstAppStart_ = true;
      service_->write("sk_version", kSettingsVersion);
    }
    service_->warnAboutUnusableMembers();

    // The stored tag as it is: the texts take the best-matching built-in locale for any tag,
    // while the settings state knows only the tags of built-in locales.
    if (options_.applyLocale) options_.applyLocale(service_->readText("sk_locale"));

    // Shared by both fillSecret() calls, so the file is backed up at most once, before the first
    // unreadable secret is overwritten. Set but empty means that a backup was tried and gave no
    // copy.
    std::optional<QString> backup;
    service_->fillSecret(
        "sk_show_token", [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); },
        [](const QString& token) { return !token.isEmpty(); }, backup);
    // Only a missing key gets a new alias; a stored one is not checked here.
    if (!service_->find("sk_alias")) service_->write("sk_alias", newAlias().toStdString());
    // True only when a stored identity was replaced. On a first start it is false, so creating the
    // identity raises no notice.
    const bool identityReplaced = service_->fillSecret(
        "sk_security_context",
        [this] {
          return encodeSecurityContext(options_.generateSecurityContext
                                           ? options_.generateSecurityContext()
                                           : generateSecurityContext());
        },
        [](const QString& json) {
          // Decoding is the validity test. Only SecurityContextError means unusable; other
          // exceptions leave run().
          try {
            decodeSecurityContext(json);
            return true;
          } catch (const SecurityContextError&) {
            return false;
          }
        },
        backup);
    // Asked after the secrets were read. A damaged key file explains the lost identity by itself,
    // so this branch comes first and the user gets one notice, not two.
    if (const auto key = service_->protection_->movedAsideKeyFile()) {
      QString notice = QStringLiteral(
                           "The key file that protects this device's identity was damaged, so "
                           "the device has a new identity: other devices see it as a new device "
                           "and must add it to their favourites again. The old key file is kept "
                           "as %1")
                           .arg(*key);
      if (backup && !backup->isEmpty())
        notice +=
            QStringLiteral("; a copy of the settings file as it was is kept as %1").arg(*backup);
      service_->startNotices_.append(notice);
    } else if (identityReplaced) {
      // Peers and favourites know this device by its identity: its loss must not go unseen.
      QString notice = QStringLiteral(
          "This device's stored identity could not be read, so the device has a new identity: "
          "other devices see it as a new device and must add it to their favourites again.");
      if (backup && !backup->isEmpty())
        notice +=
            QStringLiteral(" The settings file as it was, with the old identity, is kept as %1")
                .arg(*backup);
      service_->startNotices_.append(notice);
    }

    // Limited to the first start so that a later choice by the user is not overwritten. Without
    // the callback the setting stays unwritten.
    if (service_->firstAppStart_ && options_.systemAnimationsEnabled &&
        !options_.systemAnimationsEnabled()) {
      initializeLog().info(
          QStringLiteral("System animations are disabled, disabling animations in the app."));
      service_->write("sk_enable_animations", false);
    }
    fillColorMode();
    takeOverLegacyAutoStart();
    // The move must be explicit: service_ is a member, so a plain return would try to copy the
    // unique_ptr and not compile.
    return std::move(service_);
  }

 private:
  // A portable file wins on desktop platforms, then a legacy file, then the normal one. A legacy
  // file is therefore preferred even when a normal file exists, which is why migrateToVersion2()
  // may find one to replace.
  void chooseStore() {
    const SettingsLocations& locations = options_.locations;
    std::unique_ptr<SharedPreferencesFile> store;
    bool portable = false;
    if (checkPlatformIsDesktop(options_.platform) && QFileInfo::exists(locations.portableFile())) {
      initializeLog().info(QStringLiteral("Using portable settings."));
      store = std::make_unique<SharedPreferencesPortable>(locations.executableFolder);
      portable = true;
    } else if (QFileInfo::exists(locations.legacyFile())) {
      initializeLog().info(QStringLiteral("Using legacy settings. Will migrate in the next step."));
      store = std::make_unique<SharedPreferencesFile>(locations.legacyFile());
      legacy_ = true;
    } else {
      store = std::make_unique<SharedPreferencesFile>(locations.normalFile());
    }
    std::shared_ptr<DataProtection> protection = options_.protection;
    if (!protection) protection = createDataProtection(locations.appDataFolder);
    service_.reset(new PersistenceService(std::move(store), std::move(protection), portable));
    service_->platform_ = options_.platform;
  }

  // None means only that the key is absent, which run() needs to recognise a first start. A value
  // such as 5000000 is outside the accepted range and treated like an unreadable one; the range
  // also keeps the cast to int lossless.
  std::optional<int> readVersion() {
    const Json* value = service_->find("sk_version");
    if (!value) return std::nullopt;
    if (const auto version = service_->readInteger("sk_version");
        version && *version >= -1000000 && *version <= 1000000) {
      return int(*version);
    }
    // A hand-edited version must not throw the user's settings away: the file is taken as
    // current, as every other key in it will be.
    initializeLog().warning(
        QStringLiteral("The settings file version cannot be read; treating it as %1")
            .arg(kSettingsVersion));
    service_->write("sk_version", kSettingsVersion);
    return kSettingsVersion;
  }

  void migrate(int from) {
    // Version 1 is the only one with a migration step; for other versions nothing is written.
    if (from != 1) return;
    migrateToVersion2();
    // Written last, for two reasons: the step above may have replaced the store, so the version
    // lands in the new file, and if that step throws, the old version stays and the next start
    // tries again.
    service_->write("sk_version", kSettingsVersion);
  }

  void migrateToVersion2() {
    initializeLog().info(QStringLiteral("Migrating to version 2"));
    // Portable settings stay beside the executable, so there is no file to move; migrate() still
    // records the new version.
    if (service_->portable_) return;
    if (options_.createSendToEntry) options_.createSendToEntry();
    if (!legacy_) {
      initializeLog().warning(QStringLiteral(
          "No earlier settings file to migrate; the current one is updated in place"));
      return;
    }
    const SettingsLocations& locations = options_.locations;
    const QString normal = locations.normalFile();
    // The normal file is replaced; one that exists already is kept beside it first.
    if (QFileInfo::exists(normal)) {
      const QString copy = corruptCopyPath(normal);
      // A failed copy stops the migration before the normal file has been touched.
      if (!QFile::copy(normal, copy)) {
        throw PersistenceError(
            QStringLiteral("Cannot keep a copy of %1").arg(normal).toStdString());
      }
      initializeLog().warning(
          QStringLiteral(
              "Replacing the settings file by the earlier version's; the old one is kept as ") +
          copy);
    }
    // The new file is written from the loaded store, and completely, before anything in the legacy
    // folder is moved or deleted. A failed write therefore leaves the earlier settings in place.
    const std::string content = service_->store_->serialize();
    if (const auto error = writeFileAtomically(normal, QByteArray::fromStdString(content), true)) {
      throw PersistenceError(QStringLiteral("Cannot copy the earlier settings to %1: %2")
                                 .arg(normal, *error)
                                 .toStdString());
    }

    const QFileInfo legacyFile(locations.legacyFile());
    QDir legacyFolder = legacyFile.absoluteDir();
    // Copies of a damaged earlier file are the user's only record of it: keep them.
    const QStringList kept =
        legacyFolder.entryList({legacyFile.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
    // Must come before the folder is removed, since these copies lie inside it.
    for (const QString& name : kept) {
      QFile::rename(legacyFolder.filePath(name), QFileInfo(normal).absoluteDir().filePath(name));
    }
    // Failure is only logged, because the settings are already in the normal file by now.
    if (!legacyFolder.removeRecursively()) {
      initializeLog().warning(QStringLiteral("Failed to delete legacy folder: ") +
                              QStringLiteral("cannot remove %1").arg(legacyFolder.absolutePath()));
    } else {
      // The folder above goes only when nothing else lives in it; rmdir refuses otherwise.
      QDir().rmdir(QFileInfo(legacyFolder.absolutePath()).absolutePath());
    }
    // From here on, reads and writes go to the normal file instead of the legacy one.
    service_->store_ = std::make_unique<SharedPreferencesFile>(normal);
  }

  QString newAlias() const {
    if (options_.generateAlias) return options_.generateAlias();
    return aliasForModel(getDeviceInfo(options_.platform).deviceModel, drawAliasNumber());
  }

  // Replaces a mode that is missing, unknown or not possible here. If system colours are stored
  // but dynamic colours are unavailable, the result is skiffra. A missing mode becomes system only
  // on Android with dynamic colours; a desktop that has them gets skiffra too, though a stored
  // system mode is kept there.
  void fillColorMode() {
    const bool dynamic = options_.dynamicColorsAvailable;
    const auto stored = service_->readText("sk_color");
    const auto mode = stored ? enumValueFromName<ColorMode>(*stored) : std::nullopt;
    const bool allowed = mode && (*mode != ColorMode::system || dynamic);
    if (allowed) return;
    const bool system = options_.platform.platform == TargetPlatform::Android && dynamic;
    service_->write("sk_color",
                    enumValueName(system ? ColorMode::system : ColorMode::skiffra).toStdString());
  }

  void takeOverLegacyAutoStart() {
    // Comparing the optional with true treats an absent flag like false, so both leave everything
    // as it is.
    if (service_->readBool("sk_launch_at_startup") != true) return;
    initializeLog().info(QStringLiteral("Enable auto start on legacy settings"));
    // Removing the flag makes this a one-time step: the next start finds nothing to take over.
    service_->remove("sk_launch_at_startup");
    // Read before its key is removed below; an absent value counts as not hidden.
    const bool hidden = service_->readBool("sk_auto_start_launch_minimized") == true;
    if (options_.enableAutoStart) options_.enableAutoStart(hidden);
    service_->remove("sk_auto_start_launch_minimized");
  }

  PersistenceOptions options_;
  std::unique_ptr<PersistenceService> service_;
  bool legacy_ = false;
};

// Makes sure `key` holds a usable secret and returns true only if an existing one had to be
// replaced. A usable secret is kept, a missing one is created without a backup, and one that
// cannot be opened or fails `valid` is backed up with the file and then created anew.
bool PersistenceService::fillSecret(const std::string& key, const std::function<QString()>& create,
                                    const std::function<bool(const QString&)>& valid,
                                    std::optional<QString>& backup) {
  const Secret secret = readSecret(key);
  // The read result is tested first, so `valid` sees only a value that was really obtained.
  const bool usable = (secret.read == SecretRead::opened || secret.read == SecretRead::clear) &&
                      valid(secret.value);
  if (usable) {
    // Values in clear from earlier versions are protected from now on.
    if (secret.read == SecretRead::clear) writeSecret(key, secret.value);
    return false;
  }
  // The backup has to precede writeSecret(), which overwrites the old value. A backup already
  // tried for another key is not repeated.
  if (secret.read != SecretRead::missing && !backup) {
    backup = store_->backUp();
    if (backup) {
      initializeLog().warning(
          QStringLiteral("Replacing the unreadable setting %1; the file as it was is kept as %2")
              .arg(QString::fromStdString(key), *backup));
    } else {
      backup = QString();
    }
  }
  writeSecret(key, create());
  return secret.read != SecretRead::missing;
}

std::unique_ptr<PersistenceService> PersistenceService::initialize(PersistenceOptions options) {
  return PersistenceInitializer(std::move(options)).run();
}

}  // namespace bryndle
