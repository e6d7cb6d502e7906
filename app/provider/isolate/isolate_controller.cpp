/*
 * Turns start-up and changed values into actions dispatched on the controller's own state.
 * Settings and server values are first compared with the sync state last stored, so a repeated
 * hook call sends nothing, while the security context and the device info are dispatched on each
 * call. The overload that takes an optional server reduces it to plain values and leaves the
 * comparison to the other overload.
 */
#include "provider/isolate/isolate_controller.h"

namespace bryndle {

QCoro::Task<void> IsolateController::setUpIsolates(AndroidUriContentStreamResolver resolver,
                                                   IsolateHandlers handlers) {
  co_await dispatchAsync(IsolateSetupAction{resolver, std::move(handlers)});
}

void IsolateController::publishSettings(const std::optional<QStringList>& networkWhitelist,
                                        const std::optional<QStringList>& networkBlacklist,
                                        const QString& multicastGroup, int discoveryTimeout) {
  const SyncState& published = state().syncState;
  // Optionals compare by presence first, so no list and an empty list count as different and a
  // switch between them is published. Lists compare in order, so rearranged entries are a change
  // too.
  if (published.networkWhitelist == networkWhitelist &&
      published.networkBlacklist == networkBlacklist &&
      published.multicastGroup == multicastGroup &&
      published.discoveryTimeout == discoveryTimeout) {
    return;
  }
  dispatch(IsolateSyncSettingsAction{networkWhitelist, networkBlacklist, multicastGroup,
                                     discoveryTimeout});
}

void IsolateController::publishSecurityContext(const StoredSecurityContext& securityContext) {
  dispatch(IsolateSyncSecurityContextAction{securityContext});
}

void IsolateController::publishDeviceInfo(const DeviceInfoResult& deviceInfo) {
  dispatch(IsolateSyncDeviceInfoAction{deviceInfo});
}

void IsolateController::publishServerState(const QString& alias, int port, ProtocolType protocol,
                                           bool serverRunning, bool download) {
  const SyncState& published = state().syncState;
  // One differing value is enough to send all five, since the action carries the full set.
  if (published.alias == alias && published.port == port && published.protocol == protocol &&
      published.serverRunning == serverRunning && published.download == download) {
    return;
  }
  dispatch(IsolateSyncServerStateAction{alias, port, protocol, serverRunning, download});
}

void IsolateController::publishServerState(const std::optional<ServerState>& server,
                                           const QString& settingsAlias, int settingsPort,
                                           bool settingsHttps) {
  const bool https = server ? server->https : settingsHttps;
  // A stopped server with settings port 8080 and HTTPS on gives 8080, https, not running, no
  // download. The `server &&` test keeps the last argument from reading an empty optional.
  publishServerState(server ? server->alias : settingsAlias, server ? server->port : settingsPort,
                     https ? ProtocolType::https : ProtocolType::http, server.has_value(),
                     server && server->webSendState.has_value());
}

}  // namespace bryndle
