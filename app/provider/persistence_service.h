#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include "common/model/device.h"
#include "common/model/stored_security_context.h"
#include "model/settings_state.h"
#include "provider/persistence_error.h"
#include "util/platform.h"

namespace bryndle {

class DataProtection;
class SharedPreferencesFile;

// Every member of the settings file starts with this; the store adds and removes it.
inline constexpr std::string_view kSettingsKeyPrefix = "bryndle.";
inline constexpr int kSettingsVersion = 2;

// Where the three candidate settings files lie.
struct SettingsLocations {
  // The user's application-data folder: APPDATA on Windows, the XDG config folder elsewhere.
  QString appDataFolder;
  // The folder of the running executable, home of the portable file.
  QString executableFolder;

  static SettingsLocations system();

  QString portableFile() const;
  QString legacyFile() const;
  QString normalFile() const;
};

// What the start-up hands over. Every callback is optional; a missing one does nothing (or
// answers the plain default) so that tests give only what they check.
struct PersistenceOptions {
  SettingsLocations locations = SettingsLocations::system();
  PlatformEnvironment platform = PlatformEnvironment::current();
  bool dynamicColorsAvailable = false;
  // Per-user protection of the show token and the security context; the platform's own when
  // not given.
  std::shared_ptr<DataProtection> protection;
  std::function<QString()> generateAlias;
  std::function<StoredSecurityContext()> generateSecurityContext;
  std::function<bool()> systemAnimationsEnabled;
  std::function<bool()> createSendToEntry;
  std::function<bool(bool startHidden)> enableAutoStart;
  std::function<void(const std::optional<QString>& languageTag)> applyLocale;
};

struct WindowDimensions {
  double offsetX = 0;
  double offsetY = 0;
  double width = 0;
  double height = 0;

  bool operator==(const WindowDimensions&) const = default;
};

// The opened settings store with typed access to every key. Reads answer from memory; writes
// rewrite the file before they complete and throw PersistenceError when that fails, leaving
// the stored value as it was. A value of the wrong JSON type reads as the key's default,
// with a warning, and stays in the file until it is replaced.
class PersistenceService {
 public:
  // Chooses, migrates and opens the settings file and fills what a first start needs.
  // Throws PersistenceError when the settings cannot be opened; start-up then shows its
  // error screen.
  static std::unique_ptr<PersistenceService> initialize(PersistenceOptions options);

  ~PersistenceService();
  PersistenceService(const PersistenceService&) = delete;
  PersistenceService& operator=(const PersistenceService&) = delete;

  bool isFirstAppStart() const { return firstAppStart_; }
  // What this start had to set aside (a settings file that could not be read, a damaged key
  // file): one plain text each, saying what was lost and where the old file is kept. The
  // start-up shows them to the user once.
  const QStringList& startNotices() const { return startNotices_; }
  bool isPortableMode() const { return portable_; }
  QString settingsFilePath() const;

  // Throws PersistenceError when the key is missing (start-up makes sure it is not).
  QString getShowToken() const;
  QString getAlias() const;
  ThemeMode getTheme() const;
  ColorMode getColorMode() const;
  std::optional<QString> getLocale() const;
  int getPort() const;
  std::optional<QStringList> getNetworkWhitelist() const;
  std::optional<QStringList> getNetworkBlacklist() const;
  QString getMulticastGroup() const;
  std::optional<QString> getDestination() const;
  bool isSaveToGallery() const;
  bool isSaveToHistory() const;
  bool isQuickSave() const;
  bool isQuickSaveFromFavorites() const;
  std::optional<QString> getReceivePin() const;
  bool isAutoFinish() const;
  bool isMinimizeToTray() const;
  bool isHttps() const;
  SendMode getSendMode() const;
  bool getSaveWindowPlacement() const;
  bool getEnableAnimations() const;
  std::optional<DeviceType> getDeviceType() const;
  std::optional<QString> getDeviceModel() const;
  bool getShareViaLinkAutoAccept() const;
  int getDiscoveryTimeout() const;
  bool getAdvancedSettingsEnabled() const;

  // Throws PersistenceError when missing or not a stored security context.
  StoredSecurityContext getSecurityContext() const;
  // Each entry is the JSON text of one record; the favourites and history services decode.
  QStringList getFavorites() const;
  QStringList getReceiveHistory() const;
  std::optional<WindowDimensions> getWindowLastDimensions() const;
  std::optional<QStringList> getStunServers() const;
  std::optional<QStringList> getSignalingServers() const;
  std::optional<qint64> getLastReviewRequestTimestamp() const;

  QCoro::Task<void> setAlias(QString alias);
  QCoro::Task<void> setPort(int port);
  QCoro::Task<void> setHttps(bool https);
  QCoro::Task<void> setTheme(ThemeMode theme);
  QCoro::Task<void> setColorMode(ColorMode colorMode);
  QCoro::Task<void> setLocale(std::optional<QString> languageTag);
  QCoro::Task<void> setFavorites(QStringList favorites);
  QCoro::Task<void> setReceiveHistory(QStringList history);
  QCoro::Task<void> setWindowOffsetX(double value);
  QCoro::Task<void> setWindowOffsetY(double value);
  QCoro::Task<void> setWindowWidth(double value);
  QCoro::Task<void> setWindowHeight(double value);
  QCoro::Task<void> setLastReviewRequestTimestamp(qint64 millisecondsSinceEpoch);

  // The state of every settings key, in the order of SettingsState (the theme always light).
  SettingsState readSettingsState() const;

  // The raw value under a preference key (without the prefix), for tests and diagnostics.
  std::optional<nlohmann::ordered_json> rawValue(const std::string& key) const;

 private:
  enum class SecretRead { missing, clear, opened, unreadable };
  struct Secret {
    SecretRead read = SecretRead::missing;
    QString value;
  };

  PersistenceService(std::unique_ptr<SharedPreferencesFile> store,
                     std::shared_ptr<DataProtection> protection, bool portable);

  const nlohmann::ordered_json* find(const std::string& key) const;
  std::optional<bool> readBool(const std::string& key) const;
  std::optional<qint64> readInteger(const std::string& key) const;
  std::optional<double> readReal(const std::string& key) const;
  std::optional<QString> readText(const std::string& key) const;
  std::optional<QStringList> readTextList(const std::string& key) const;
  std::optional<QStringList> readJsonTextList(const std::string& key) const;
  Secret readSecret(const std::string& key) const;

  // Every setter: the value's stored form under `key`, or no member for an absent value.
  QCoro::Task<void> store(std::string key, std::optional<nlohmann::ordered_json> value);
  void write(const std::string& key, nlohmann::ordered_json value);
  void writeSecret(const std::string& key, const QString& value);
  void remove(const std::string& key);

  void warnAboutUnusableMembers() const;
  // `backup` is the copy of the file kept before the first unreadable secret was replaced.
  // Answers whether a stored value was replaced (a missing one is only created).
  bool fillSecret(const std::string& key, const std::function<QString()>& create,
                  const std::function<bool(const QString&)>& valid, std::optional<QString>& backup);

  std::unique_ptr<SharedPreferencesFile> store_;
  std::shared_ptr<DataProtection> protection_;
  bool portable_ = false;
  bool firstAppStart_ = false;
  QStringList startNotices_;
  PlatformEnvironment platform_;

  friend class PersistenceInitializer;
};

}  // namespace bryndle
