#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "common/model/device.h"
#include "common/util/uuid.h"
#include "core/record.h"

namespace bryndle {

struct FavoriteDeviceChanges;

// A peer the user keeps: probed directly by discovery and shown under its alias.
struct FavoriteDevice {
  QString id{};  // a time-based UUID
  QString fingerprint{};
  QString ip{};
  int port = 0;
  QString alias{};
  // The user chose the alias, so discovery leaves it alone.
  bool customAlias = false;

  // Entries written before the user could choose an alias have no "customAlias".
  static constexpr std::array<std::string_view, 1> defaultedFields{"customAlias"};

  // A new favourite with a fresh id, its alias not chosen by the user.
  static FavoriteDevice fromValues(QString fingerprint, QString ip, int port, QString alias) {
    return FavoriteDevice{
        .id = uuidV1(),
        .fingerprint = std::move(fingerprint),
        .ip = std::move(ip),
        .port = port,
        .alias = std::move(alias),
    };
  }

  FavoriteDevice copyWith(const FavoriteDeviceChanges& changes) const;
  bool operator==(const FavoriteDevice&) const = default;
};
BRYNDLE_RECORD(FavoriteDevice, id, fingerprint, ip, port, alias, customAlias)

struct FavoriteDeviceChanges {
  std::optional<QString> id{};
  std::optional<QString> fingerprint{};
  std::optional<QString> ip{};
  std::optional<int> port{};
  std::optional<QString> alias{};
  std::optional<bool> customAlias{};
};
BRYNDLE_CHANGES(FavoriteDeviceChanges, id, fingerprint, ip, port, alias, customAlias)

inline FavoriteDevice FavoriteDevice::copyWith(const FavoriteDeviceChanges& changes) const {
  return applyChanges(*this, changes);
}

// The first favourite with the device's fingerprint, if any.
inline std::optional<FavoriteDevice> findDevice(const std::vector<FavoriteDevice>& favorites,
                                                const Device& device) {
  for (const auto& favorite : favorites) {
    if (favorite.fingerprint == device.fingerprint) return favorite;
  }
  return std::nullopt;
}

}  // namespace bryndle
