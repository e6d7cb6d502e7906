#pragma once

#include "common/model/device.h"
#include "core/record.h"

#include <QString>

#include <optional>

namespace bryndle {

// A device's self-description: the answer of `info` and of a successful `register`.
struct InfoDto {
  QString alias{};
  std::optional<QString> version{};  // this program writes "2.1"
  std::optional<QString> deviceModel{};
  std::optional<DeviceType> deviceType{};
  std::optional<QString> fingerprint{};
  std::optional<bool> download{};

  bool operator==(const InfoDto&) const = default;
};
BRYNDLE_RECORD(InfoDto, alias, version, deviceModel, deviceType, fingerprint, download)

// The device that answered a probe of ip:port over the given scheme.
Device toDevice(const InfoDto& info, const QString& ip, int port, bool https,
                const DiscoveryMethod& method);

}  // namespace bryndle
