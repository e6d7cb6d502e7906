#pragma once

#include "common/model/device.h"

#include <QString>

#include <optional>

namespace bryndle {

// What this device reports about itself: the platform's values, or the effective ones after
// the settings. A plain pair: no JSON, no text form.
struct DeviceInfoResult {
  DeviceType deviceType = DeviceType::desktop;
  std::optional<QString> deviceModel{};

  bool operator==(const DeviceInfoResult&) const = default;
};

}  // namespace bryndle
