/*
 * Gives typed access to settings kept as members of one JSON object. A getter passes a bare key to
 * a read helper, which looks the member up through find(), checks its JSON type and returns an
 * optional; the getter then supplies the default or throws. A setter goes the other way: stored()
 * turns the value into JSON, and store() writes it or removes the key. The show token and the
 * security context take a separate path through readSecret(), which undoes the per-user protection
 * that writeSecret() applies. The methods share store_, so a read after a completed write depends
 * on what that object then holds.
 */
#include "provider/persistence_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <limits>
#include <type_traits>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/alias.h"
#include "provider/security_context.h"
#include "provider/shared_preferences_file.h"
#include "util/native/data_protection.h"

namespace bryndle {

namespace {

using Json = nlohmann::ordered_json;

// Marks a value protected for this user; no clear show token or security context (a UUID,
// a JSON object) begins like this.
const QString kProtectedMarker = QStringLiteral("bryndle-protected:1:");

// Built on the first call rather than at program start, so it does not depend on the order in
// which globals are initialised.
const Logger& logger() {
  static const Logger instance(logger_names::persistenceService);
  return instance;
}

// Callers pass bare keys: "sk_port" becomes "bryndle.sk_port". A key that already has the prefix
// would get it twice and miss its member.
std::string member(const std::string& key) { return std::string(kSettingsKeyPrefix) + key; }

// Logs the key but not the value, because readSecret() also reports through here. The default
// itself is chosen later, by the getter that receives the empty optional.
void warnWrongType(const std::string& key) {
  logger().warning(
      QStringLiteral("The setting %1 holds a value of the wrong type; using its default")
          .arg(QString::fromStdString(key)));
}

// Accepts the shapes the read helpers can use: a flag, a number, a text or a list of texts. An
// empty array passes; null, an object, or an array with one non-text element does not.
bool isStoredValue(const Json& value) {
  if (value.is_boolean() || value.is_number() || value.is_string()) return true;
  if (!value.is_array()) return false;
  for (const Json& element : value) {
    if (!element.is_string()) return false;
  }
  return true;
}

}  // namespace

SettingsLocations SettingsLocations::system() {
  SettingsLocations locations;
  if (PlatformEnvironment::buildPlatform() == TargetPlatform::Windows) {
    // An unset APPDATA gives an empty string, which the check below catches. Otherwise
    // "/Skiffra/settings.json" would point to the root of the drive.
    locations.appDataFolder = qEnvironmentVariable("APPDATA");
  }
  // Never a path built from an unset variable: fall back to the system's config folder.
  if (locations.appDataFolder.isEmpty()) {
    locations.appDataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  }
  // The file methods append parts with forward slashes, so the folder is brought to the same
  // separator first.
  locations.appDataFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Qt needs a QCoreApplication object for this. The default of PersistenceOptions::locations
  // calls system() too, so the application object must exist before such options are built.
  locations.executableFolder = QCoreApplication::applicationDirPath();
  return locations;
}

QString SettingsLocations::portableFile() const {
  return executableFolder + QStringLiteral("/settings.json");
}

QString SettingsLocations::legacyFile() const {
  return appDataFolder + QStringLiteral("/org.skiffra/bryndle/shared_preferences.json");
}

QString SettingsLocations::normalFile() const {
  return appDataFolder + QStringLiteral("/Skiffra/settings.json");
}

// Both pointers must be non-null, since the methods use them unchecked. The platform, first-start
// flag and notices keep their defaults here; PersistenceInitializer can reach them as a friend.
PersistenceService::PersistenceService(std::unique_ptr<SharedPreferencesFile> store,
                                       std::shared_ptr<DataProtection> protection, bool portable)
    : store_(std::move(store)), protection_(std::move(protection)), portable_(portable) {}

// Defined here because the header only forward-declares SharedPreferencesFile, and unique_ptr
// needs the complete type to delete it.
PersistenceService::~PersistenceService() = default;

QString PersistenceService::settingsFilePath() const { return store_->path(); }

// The result points into the JSON object that getAll() refers to, so use it before the next write
// or removal and do not keep it. A member holding null counts as absent, which spares the read
// helpers a separate null case.
const Json* PersistenceService::find(const std::string& key) const {
  const Json& all = store_->getAll();
  const auto found = all.find(member(key));
  if (found == all.end() || found->is_null()) return nullptr;
  return &*found;
}

// Returns a copy, so the caller may keep it across writes. No type check or decryption happens: a
// protected secret comes back as its marked text.
std::optional<nlohmann::ordered_json> PersistenceService::rawValue(const std::string& key) const {
  if (const Json* value = find(key)) return *value;
  return std::nullopt;
}

// Sets the pattern for the read helpers: an absent key gives nullopt silently, a wrong type gives
// nullopt with a warning. Numbers are not taken as flags, so a stored 1 is a wrong type.
std::optional<bool> PersistenceService::readBool(const std::string& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  warnWrongType(key);
  return std::nullopt;
}

std::optional<qint64> PersistenceService::readInteger(const std::string& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
    // The JSON parser keeps non-negative integers as unsigned. A value above 9223372036854775807
    // would turn negative in the conversion to qint64, so it is refused first.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
      warnWrongType(key);
      return std::nullopt;
    }
    return value->get<qint64>();
  }
  if (value->is_number_float()) {
    const double real = value->get<double>();
    // A whole number written as a real is accepted: 5.0 reads as 5, while 5.5 is refused. The
    // limit lies just below 2^53 (about 9.007e15), up to which a double holds every integer
    // exactly, and it also keeps the cast within qint64.
    if (std::isfinite(real) && real == std::trunc(real) && std::abs(real) < 9.0e15) {
      return qint64(real);
    }
  }
  warnWrongType(key);
  return std::nullopt;
}

std::optional<double> PersistenceService::readReal(const std::string& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  // Integers are welcome as well, so a window width stored as 800 reads as 800.0.
  if (value->is_number()) return value->get<double>();
  warnWrongType(key);
  return std::nullopt;
}

std::optional<QString> PersistenceService::readText(const std::string& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  warnWrongType(key);
  return std::nullopt;
}

std::optional<QStringList> PersistenceService::readTextList(const std::string& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (value->is_array()) {
    QStringList list;
    for (const Json& element : *value) {
      // One bad element rejects the whole list, so a caller does not mistake a partial list for
      // the full one. An empty array is valid and gives an empty list, not nullopt.
      if (!element.is_string()) {
        warnWrongType(key);
        return std::nullopt;
      }
      list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
  }
  warnWrongType(key);
  return std::nullopt;
}

// STUN and signalling servers are kept as a text that holds a JSON list of texts.
std::optional<QStringList> PersistenceService::readJsonTextList(const std::string& key) const {
  const std::optional<QString> text = readText(key);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text yields a discarded value that is not an array. It
  // therefore ends in the same warning as valid JSON of another kind, such as "{}".
  const Json parsed = Json::parse(text->toStdString(), nullptr, false);
  if (!parsed.is_array()) {
    warnWrongType(key);
    return std::nullopt;
  }
  QStringList list;
  for (const Json& element : parsed) {
    if (!element.is_string()) {
      warnWrongType(key);
      return std::nullopt;
    }
    list.append(QString::fromStdString(element.get<std::string>()));
  }
  return list;
}

// Tells four cases apart: missing (no member), clear (text without the marker), opened (marker
// present and decrypted) and unreadable (wrong type, bad Base64 or failed decryption). The value
// is filled only for clear and opened.
PersistenceService::Secret PersistenceService::readSecret(const std::string& key) const {
  const Json* value = find(key);
  if (!value) return {};
  if (!value->is_string()) {
    warnWrongType(key);
    return {SecretRead::unreadable, {}};
  }
  const QString text = QString::fromStdString(value->get<std::string>());
  if (!text.startsWith(kProtectedMarker)) return {SecretRead::clear, text};
  // The strict option makes a stray character fail the decoding; the default would skip it and
  // pass on altered bytes.
  const auto blob = QByteArray::fromBase64Encoding(text.mid(kProtectedMarker.size()).toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
  std::optional<QByteArray> plain;
  // The key name goes in with the blob, exactly as writeSecret() passes it to protect(). Keep the
  // two calls in step. After a decoding failure this is skipped, and plain stays empty for the
  // check below.
  if (blob) plain = protection_->unprotect(*blob, QByteArray::fromStdString(key));
  if (!plain) {
    logger().warning(QStringLiteral("The protected setting %1 cannot be decrypted for this user; "
                                    "it counts as absent")
                         .arg(QString::fromStdString(key)));
    return {SecretRead::unreadable, {}};
  }
  return {SecretRead::opened, QString::fromUtf8(*plain)};
}

// Adds the prefix, so both the setters and writeSecret() pass bare keys.
void PersistenceService::write(const std::string& key, Json value) {
  store_->setValue(member(key), std::move(value));
}

// Protection comes before the write, so when it fails the stored value has not been touched. The
// error is rethrown as PersistenceError, the type callers of this class expect.
void PersistenceService::writeSecret(const std::string& key, const QString& value) {
  QByteArray blob;
  try {
    blob = protection_->protect(value.toUtf8(), QByteArray::fromStdString(key));
  } catch (const DataProtectionError& error) {
    throw PersistenceError(std::string("Cannot protect ") + key + ": " + error.what());
  }
  // Base64 makes the binary blob plain ASCII that fits in a JSON string. The marker in front is
  // what readSecret() looks for to decide whether to decrypt.
  write(key, (kProtectedMarker + QString::fromLatin1(blob.toBase64())).toStdString());
}

void PersistenceService::remove(const std::string& key) { store_->remove(member(key)); }

void PersistenceService::warnAboutUnusableMembers() const {
  const Json& all = store_->getAll();
  for (auto it = all.begin(); it != all.end(); ++it) {
    const std::string& name = it.key();
    // The name must be longer than the prefix, so a member called just "bryndle." is reported too.
    const bool prefixed =
        name.size() > kSettingsKeyPrefix.size() &&
        std::string_view(name).substr(0, kSettingsKeyPrefix.size()) == kSettingsKeyPrefix;
    if (!prefixed || !isStoredValue(it.value())) {
      logger().warning(
          QStringLiteral("Ignoring the unusable settings member \"%1\"; it is kept in the file")
              .arg(QString::fromStdString(name)));
    }
  }
}

QString PersistenceService::getShowToken() const {
  const Secret secret = readSecret("sk_show_token");
  // Text without the marker is accepted as it stands, so a token stored in clear still works.
  // Missing and unreadable both end in the exception.
  if (secret.read == SecretRead::opened || secret.read == SecretRead::clear) return secret.value;
  throw PersistenceError("The show token is missing");
}

// value_or() takes a finished argument, so a fallback is generated on each call, even when an
// alias is stored. It is returned without being saved.
QString PersistenceService::getAlias() const {
  return readText("sk_alias").value_or(generateFallbackAlias());
}

// Falls back to light both when no name is stored and when the name matches no ThemeMode value.
// The colour and send modes follow the same two-step pattern.
ThemeMode PersistenceService::getTheme() const {
  const auto name = readText("sk_theme");
  return name ? enumValueFromName<ThemeMode>(*name).value_or(ThemeMode::light) : ThemeMode::light;
}

ColorMode PersistenceService::getColorMode() const {
  const auto name = readText("sk_color");
  return name ? enumValueFromName<ColorMode>(*name).value_or(ColorMode::system) : ColorMode::system;
}

// The comparison is exact. Another stored tag, such as "de", reads as nullopt but stays in the
// file.
std::optional<QString> PersistenceService::getLocale() const {
  const auto tag = readText("sk_locale");
  if (tag && *tag == QLatin1String("en")) return tag;
  return std::nullopt;
}

int PersistenceService::getPort() const {
  const auto port = readInteger("sk_port");
  // The bounds are those of int and guard the cast below: a stored 3000000000 gives the default
  // instead of a wrapped number.
  if (port && *port >= std::numeric_limits<int>::min() &&
      *port <= std::numeric_limits<int>::max()) {
    return int(*port);
  }
  return 47258;
}

// Absent and empty stay distinct: no key gives nullopt, while a stored [] gives an empty list.
std::optional<QStringList> PersistenceService::getNetworkWhitelist() const {
  return readTextList("sk_network_whitelist");
}

std::optional<QStringList> PersistenceService::getNetworkBlacklist() const {
  return readTextList("sk_network_blacklist");
}

QString PersistenceService::getMulticastGroup() const {
  return readText("sk_multicast_group").value_or(QStringLiteral("224.0.0.167"));
}

std::optional<QString> PersistenceService::getDestination() const {
  return readText("sk_destination");
}

bool PersistenceService::isSaveToGallery() const {
  return readBool("sk_save_to_gallery").value_or(false);
}
bool PersistenceService::isSaveToHistory() const {
  return readBool("sk_save_to_history").value_or(true);
}
bool PersistenceService::isQuickSave() const { return readBool("sk_quick_save").value_or(false); }
bool PersistenceService::isQuickSaveFromFavorites() const {
  return readBool("sk_quick_save_from_favorites").value_or(false);
}
std::optional<QString> PersistenceService::getReceivePin() const {
  return readText("sk_receive_pin");
}
bool PersistenceService::isAutoFinish() const { return readBool("sk_auto_finish").value_or(false); }
bool PersistenceService::isMinimizeToTray() const {
  return readBool("sk_minimize_to_tray").value_or(false);
}
bool PersistenceService::isHttps() const { return readBool("sk_https").value_or(true); }

SendMode PersistenceService::getSendMode() const {
  const auto name = readText("sk_send_mode");
  return name ? enumValueFromName<SendMode>(*name).value_or(SendMode::single) : SendMode::single;
}

bool PersistenceService::getSaveWindowPlacement() const {
  // A Wayland desktop does not let a program place its own window.
  if (!checkPlatformIsNotWaylandDesktop(platform_)) return false;
  // Reached only where the platform check passes; elsewhere the stored choice is ignored but not
  // changed.
  return readBool("sk_save_window_placement").value_or(true);
}

bool PersistenceService::getEnableAnimations() const {
  return readBool("sk_enable_animations").value_or(true);
}

// Has no default: an absent key and an unknown name both give nullopt.
std::optional<DeviceType> PersistenceService::getDeviceType() const {
  const auto name = readText("sk_device_type");
  return name ? enumValueFromName<DeviceType>(*name) : std::nullopt;
}

std::optional<QString> PersistenceService::getDeviceModel() const {
  return readText("sk_device_model");
}

bool PersistenceService::getShareViaLinkAutoAccept() const {
  return readBool("sk_share_via_link_auto_accept").value_or(false);
}

int PersistenceService::getDiscoveryTimeout() const {
  const auto timeout = readInteger("sk_timeout");
  // Zero is kept as a valid value; a negative one, or one too large for int, gives 500.
  if (timeout && *timeout >= 0 && *timeout <= std::numeric_limits<int>::max()) return int(*timeout);
  return 500;
}

bool PersistenceService::getAdvancedSettingsEnabled() const {
  return readBool("sk_advanced_settings").value_or(false);
}

StoredSecurityContext PersistenceService::getSecurityContext() const {
  const Secret secret = readSecret("sk_security_context");
  if (secret.read != SecretRead::opened && secret.read != SecretRead::clear) {
    throw PersistenceError("The security context is missing");
  }
  // A context that was read but cannot be decoded becomes a PersistenceError as well, so callers
  // handle one exception type for each of these failures.
  try {
    return decodeSecurityContext(secret.value);
  } catch (const SecurityContextError& error) {
    throw PersistenceError(std::string("The security context cannot be read: ") + error.what());
  }
}

QStringList PersistenceService::getFavorites() const {
  return readTextList("sk_favorites").value_or(QStringList());
}

QStringList PersistenceService::getReceiveHistory() const {
  return readTextList("sk_receive_history").value_or(QStringList());
}

std::optional<WindowDimensions> PersistenceService::getWindowLastDimensions() const {
  const auto x = readReal("sk_window_offset_x");
  const auto y = readReal("sk_window_offset_y");
  const auto width = readReal("sk_window_width");
  const auto height = readReal("sk_window_height");
  // All four numbers or nothing. Each has its own key and setter, so a file may hold only some of
  // them, and a partial set must not be mixed with zeros.
  if (!x || !y || !width || !height) return std::nullopt;
  return WindowDimensions{*x, *y, *width, *height};
}

std::optional<QStringList> PersistenceService::getStunServers() const {
  return readJsonTextList("sk_stun_servers");
}

std::optional<QStringList> PersistenceService::getSignalingServers() const {
  return readJsonTextList("sk_signaling_servers");
}

std::optional<qint64> PersistenceService::getLastReviewRequestTimestamp() const {
  return readInteger("last_review_request_timestamp");
}

namespace {

// The stored form of a setter's value; an absent one removes its key.
Json stored(const QString& text) { return text.toStdString(); }

Json stored(const QStringList& list) {
  // Starts as an explicit array, because a default Json is null. Without this an empty list would
  // be stored as null, which find() treats as absent.
  Json array = Json::array();
  for (const QString& text : list) array.push_back(text.toStdString());
  return array;
}

// A number, a flag, or an enumeration value by its name.
template <class T>
Json stored(const T& value) {
  // Enumerations are stored by name because getters such as getTheme() look them up by name; a
  // number would be rejected there as a wrong type.
  if constexpr (std::is_enum_v<T>) {
    return enumValueName(value).toStdString();
  } else {
    return value;
  }
}

// More specialised than the template above, so an optional argument comes here. An empty one stays
// empty, which makes store() remove the key.
template <class T>
std::optional<Json> stored(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return stored(*value);
}

}  // namespace

// Takes both parameters by value so that the coroutine owns them. An exception from the write is
// held in the Task and rethrown when it is awaited; a caller that drops the Task does not see the
// failure.
QCoro::Task<void> PersistenceService::store(std::string key, std::optional<Json> value) {
  if (value) {
    write(key, std::move(*value));
  } else {
    remove(key);
  }
  co_return;
}

// Like the other setters, a plain function that returns the Task of store(). Its parameter ends on
// return, which is harmless because stored() has already made a separate JSON value.
QCoro::Task<void> PersistenceService::setAlias(QString alias) {
  return store("sk_alias", stored(alias));
}

QCoro::Task<void> PersistenceService::setPort(int port) { return store("sk_port", stored(port)); }

QCoro::Task<void> PersistenceService::setHttps(bool https) {
  return store("sk_https", stored(https));
}

QCoro::Task<void> PersistenceService::setTheme(ThemeMode theme) {
  return store("sk_theme", stored(theme));
}

QCoro::Task<void> PersistenceService::setColorMode(ColorMode colorMode) {
  return store("sk_color", stored(colorMode));
}

// Passing nullopt removes the key, so getLocale() then gives nullopt too.
QCoro::Task<void> PersistenceService::setLocale(std::optional<QString> languageTag) {
  return store("sk_locale", stored(languageTag));
}

QCoro::Task<void> PersistenceService::setFavorites(QStringList favorites) {
  return store("sk_favorites", stored(favorites));
}

QCoro::Task<void> PersistenceService::setReceiveHistory(QStringList history) {
  return store("sk_receive_history", stored(history));
}

// Each of the four window values is a separate write. getWindowLastDimensions() answers only once
// all four are present.
QCoro::Task<void> PersistenceService::setWindowOffsetX(double value) {
  return store("sk_window_offset_x", stored(value));
}

QCoro::Task<void> PersistenceService::setWindowOffsetY(double value) {
  return store("sk_window_offset_y", stored(value));
}

QCoro::Task<void> PersistenceService::setWindowWidth(double value) {
  return store("sk_window_width", stored(value));
}

QCoro::Task<void> PersistenceService::setWindowHeight(double value) {
  return store("sk_window_height", stored(value));
}

// This key has no "sk_" part, unlike the others. It must match the one in
// getLastReviewRequestTimestamp(), and it still gets the common prefix.
QCoro::Task<void> PersistenceService::setLastReviewRequestTimestamp(qint64 millisecondsSinceEpoch) {
  return store("last_review_request_timestamp", stored(millisecondsSinceEpoch));
}

namespace {

// Converts to the container SettingsState uses and keeps nullopt apart from an empty list.
std::optional<std::vector<QString>> toVector(const std::optional<QStringList>& list) {
  if (!list) return std::nullopt;
  return std::vector<QString>(list->begin(), list->end());
}

}  // namespace

// Throws PersistenceError when the show token is missing or unreadable, so no partial state is
// returned. The theme does not go through getTheme(), so a stored theme has no effect here. The
// designated initialisers must keep the order in which SettingsState declares its members.
SettingsState PersistenceService::readSettingsState() const {
  return SettingsState{
      .showToken = getShowToken(),
      .alias = getAlias(),
      .theme = ThemeMode::light,
      .colorMode = getColorMode(),
      .locale = getLocale(),
      .port = getPort(),
      .networkWhitelist = toVector(getNetworkWhitelist()),
      .networkBlacklist = toVector(getNetworkBlacklist()),
      .multicastGroup = getMulticastGroup(),
      .destination = getDestination(),
      .saveToGallery = isSaveToGallery(),
      .saveToHistory = isSaveToHistory(),
      .quickSave = isQuickSave(),
      .quickSaveFromFavorites = isQuickSaveFromFavorites(),
      .receivePin = getReceivePin(),
      .autoFinish = isAutoFinish(),
      .minimizeToTray = isMinimizeToTray(),
      .https = isHttps(),
      .sendMode = getSendMode(),
      .saveWindowPlacement = getSaveWindowPlacement(),
      .enableAnimations = getEnableAnimations(),
      .deviceType = getDeviceType(),
      .deviceModel = getDeviceModel(),
      .shareViaLinkAutoAccept = getShareViaLinkAutoAccept(),
      .discoveryTimeout = getDiscoveryTimeout(),
      .advancedSettings = getAdvancedSettingsEnabled(),
  };
}

}  // namespace bryndle
