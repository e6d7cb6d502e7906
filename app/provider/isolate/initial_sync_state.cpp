/*
 * Builds the first SyncState for the workers from the stored settings and the values that start-up
 * passes in. Moved arguments go straight into the state, the settings are copied field by field,
 * and the server fields get fixed starting values.
 */
#include "provider/isolate/initial_sync_state.h"

namespace bryndle {
namespace {

std::optional<QStringList> toList(const std::optional<std::vector<QString>>& patterns) {
  // No list and an empty list stay distinct: without patterns the result is nothing, with zero
  // patterns it is a list of length 0.
  if (!patterns) return std::nullopt;
  return QStringList(patterns->begin(), patterns->end());
}

}  // namespace

SyncState initialSyncState(const SettingsState& settings, StoredSecurityContext securityContext,
                           DeviceInfoResult deviceInfo,
                           std::shared_ptr<const IsolateInitCallback> init,
                           HttpClientFactory httpClientFactory, RootIsolateToken rootIsolateToken) {
  SyncState state;
  state.init = std::move(init);
  state.rootIsolateToken = rootIsolateToken;
  state.httpClientFactory = httpClientFactory;
  state.securityContext = std::move(securityContext);
  state.deviceInfo = std::move(deviceInfo);
  state.alias = settings.alias;
  state.port = settings.port;
  state.networkWhitelist = toList(settings.networkWhitelist);
  state.networkBlacklist = toList(settings.networkBlacklist);
  // The settings keep a yes-or-no value, while the workers take a protocol type.
  state.protocol = settings.https ? ProtocolType::https : ProtocolType::http;
  state.multicastGroup = settings.multicastGroup;
  state.discoveryTimeout = settings.discoveryTimeout;
  state.serverRunning = true;
  state.download = false;
  return state;
}

}  // namespace bryndle
