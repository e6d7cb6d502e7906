#pragma once

#include <QMetaObject>
#include <QString>

#include <optional>

#include "common/model/device.h"
#include "common/model/device_info_result.h"
#include "core/service.h"
#include "model/network_state.h"
#include "model/server_state.h"

namespace bryndle {

class IsolateController;
class SettingsService;

// The effective device information: the settings' device type and model where they are set,
// else the platform's. Every recomputation counts as a change, also when the value is equal.
class DeviceInfoService : public Service<DeviceInfoResult> {
 public:
  // `platformInfo` is the platform's own value, handed over by start-up.
  DeviceInfoService(DeviceInfoResult platformInfo, SettingsService& settings,
                    QObject* parent = nullptr);

  const DeviceInfoResult& platformInfo() const { return platformInfo_; }
  void setPlatformInfo(DeviceInfoResult platformInfo);

 private:
  void recompute();

  DeviceInfoResult platformInfo_;
  SettingsService& settings_;
  std::optional<DeviceType> lastType_;
  std::optional<QString> lastModel_;
};

DeviceInfoResult effectiveDeviceInfo(const DeviceInfoResult& platformInfo,
                                     const std::optional<DeviceType>& settingsType,
                                     const std::optional<QString>& settingsModel);

// This device as peers see it. `server` is the running server's state, nothing while it is
// stopped; `fingerprint` is the security context's certificate hash.
Device thisDevice(const NetworkState& network, const std::optional<ServerState>& server,
                  const DeviceInfoResult& deviceInfo, const QString& fingerprint);

QMetaObject::Connection connectDeviceInfoToWorkers(DeviceInfoService& deviceInfo,
                                                   IsolateController& controller);

}  // namespace bryndle
