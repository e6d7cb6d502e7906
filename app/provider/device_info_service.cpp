/*
 * Works out what this device tells others about itself. The service merges the platform's values
 * with the settings' overrides, remembers the pair of overrides it last used, and recomputes when
 * that pair changes or a new platform value is set. The free functions build on the result: one
 * joins it with network and server state into a Device, the other passes later values on to the
 * isolate controller.
 */
#include "provider/device_info_service.h"

#include <QPointer>

#include "provider/isolate/isolate_controller.h"
#include "provider/settings_service.h"

namespace bryndle {

DeviceInfoResult effectiveDeviceInfo(const DeviceInfoResult& platformInfo,
                                     const std::optional<DeviceType>& settingsType,
                                     const std::optional<QString>& settingsModel) {
  // An override wins whenever it is set, even as an empty text, and the type and the model fall
  // back separately.
  return DeviceInfoResult{settingsType.value_or(platformInfo.deviceType),
                          settingsModel ? settingsModel : platformInfo.deviceModel};
}

// The base class is built first and reads `platformInfo` while it is still whole; the move into
// the member comes after.
DeviceInfoService::DeviceInfoService(DeviceInfoResult platformInfo, SettingsService& settings,
                                     QObject* parent)
    : Service(effectiveDeviceInfo(platformInfo, settings.state().deviceType,
                                  settings.state().deviceModel),
              parent),
      platformInfo_(std::move(platformInfo)),
      settings_(settings),
      lastType_(settings.state().deviceType),
      lastModel_(settings.state().deviceModel) {
  // Only the pair (device type, device model) of the settings matters here.
  settings.watch(this, [this](const SettingsState& state) {
    if (state.deviceType == lastType_ && state.deviceModel == lastModel_) return;
    recompute();
  });
}

void DeviceInfoService::setPlatformInfo(DeviceInfoResult platformInfo) {
  platformInfo_ = std::move(platformInfo);
  recompute();
}

void DeviceInfoService::recompute() {
  // The pair is stored before setState(), so the settings watcher compares against the values this
  // result was built from.
  const SettingsState& settings = settings_.state();
  lastType_ = settings.deviceType;
  lastModel_ = settings.deviceModel;
  setState(effectiveDeviceInfo(platformInfo_, lastType_, lastModel_));
}

Device thisDevice(const NetworkState& network, const std::optional<ServerState>& server,
                  const DeviceInfoResult& deviceInfo, const QString& fingerprint) {
  Device device;
  device.signalingId = std::nullopt;
  device.ip = network.localIps.empty() ? QStringLiteral("-") : network.localIps.front();
  device.version = QStringLiteral("2.1");
  // With the server stopped the port is -1 and the alias "-", while https still counts as on.
  device.port = server ? server->port : -1;
  device.https = server ? server->https : true;
  device.fingerprint = fingerprint;
  device.alias = server ? server->alias : QStringLiteral("-");
  device.deviceModel = deviceInfo.deviceModel;
  device.deviceType = deviceInfo.deviceType;
  device.download = server && server->webSendState.has_value();
  return device;
}

QMetaObject::Connection connectDeviceInfoToWorkers(DeviceInfoService& deviceInfo,
                                                   IsolateController& controller) {
  // The callback checks this guarded pointer, so a value that arrives after the controller is gone
  // is dropped.
  QPointer<IsolateController> target(&controller);
  return deviceInfo.watch(&controller, [target](const DeviceInfoResult& info) {
    if (target) target->publishDeviceInfo(info);
  });
}

}  // namespace bryndle
