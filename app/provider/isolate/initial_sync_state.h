#pragma once

#include <memory>

#include "common/isolate/sync_state.h"
#include "model/settings_state.h"

namespace bryndle {

// The state the workers start with: identity and device information as given, the discovery
// settings, alias and port from the settings, and the server counted as running (it starts
// right after the first frame) with nothing offered by link.
SyncState initialSyncState(const SettingsState& settings, StoredSecurityContext securityContext,
                           DeviceInfoResult deviceInfo,
                           std::shared_ptr<const IsolateInitCallback> init = nullptr,
                           HttpClientFactory httpClientFactory = &CustomHttpClientImpl::create,
                           RootIsolateToken rootIsolateToken = {});

}  // namespace bryndle
