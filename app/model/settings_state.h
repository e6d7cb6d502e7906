#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/mp11/algorithm.hpp>

#include "common/model/device.h"
#include "core/record.h"

namespace bryndle {

enum class ThemeMode { system, light, dark };
BRYNDLE_ENUM(ThemeMode, system, light, dark)

enum class ColorMode { system, skiffra, oled, yaru };
BRYNDLE_ENUM(ColorMode, system, skiffra, oled, yaru)

enum class SendMode { single, multiple, link };
BRYNDLE_ENUM(SendMode, single, multiple, link)

// The settings that screens and services watch. `locale` holds the language tag of a
// supported application locale ("en" is the only one); absent means the device's locale.
struct SettingsState {
  QString showToken{};
  QString alias{};
  ThemeMode theme = ThemeMode::light;
  ColorMode colorMode = ColorMode::system;
  std::optional<QString> locale{};
  int port = 47258;
  std::optional<std::vector<QString>> networkWhitelist{};
  std::optional<std::vector<QString>> networkBlacklist{};
  QString multicastGroup = QStringLiteral("224.0.0.167");
  std::optional<QString> destination{};
  bool saveToGallery = false;
  bool saveToHistory = true;
  bool quickSave = false;
  bool quickSaveFromFavorites = false;
  std::optional<QString> receivePin{};
  bool autoFinish = false;
  bool minimizeToTray = false;
  bool https = true;
  SendMode sendMode = SendMode::single;
  bool saveWindowPlacement = true;
  bool enableAnimations = true;
  std::optional<DeviceType> deviceType{};
  std::optional<QString> deviceModel{};
  bool shareViaLinkAutoAccept = false;
  int discoveryTimeout = 500;
  bool advancedSettings = false;

  // The show token lets a local program hand over to this one and the PIN guards incoming
  // transfers: neither may reach a log.
  static constexpr std::array<std::string_view, 2> redactedInText{"showToken", "receivePin"};

  bool operator==(const SettingsState&) const = default;
};
BRYNDLE_RECORD(SettingsState, showToken, alias, theme, colorMode, locale, port, networkWhitelist,
               networkBlacklist, multicastGroup, destination, saveToGallery, saveToHistory,
               quickSave, quickSaveFromFavorites, receivePin, autoFinish, minimizeToTray, https,
               sendMode, saveWindowPlacement, enableAnimations, deviceType, deviceModel,
               shareViaLinkAutoAccept, discoveryTimeout, advancedSettings)

// The stored name of an enumeration value ("light", "skiffra", "desktop", ...).
template <class E>
QString enumValueName(E value) {
  QString name;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto descriptor) {
    if (descriptor.value == value) name = QLatin1String(descriptor.name);
  });
  return name;
}

// The value of a stored name, compared exactly; nothing for any other text.
template <class E>
std::optional<E> enumValueFromName(const QString& name) {
  std::optional<E> found;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto descriptor) {
    if (name == QLatin1String(descriptor.name)) found = descriptor.value;
  });
  return found;
}

}  // namespace bryndle
