#pragma once

#include <QObject>

#include "core/service.h"
#include "core/stream.h"
#include "model/network_state.h"
#include "provider/network/connectivity_monitor.h"
#include "provider/network/local_ips.h"

namespace bryndle {

// Reads the local addresses and replaces the state with them, marked as read. A failure to
// list the interfaces fails the action and leaves the previous state.
struct FetchLocalIpAction {
  LocalIpSources sources;
  NetworkState reduce(const NetworkState& state) const;
};

// The local IPv4 addresses, best first (provider localIpProvider). On creation it subscribes
// to connectivity changes (except on Windows, where the addresses are read on creation, on
// return to the foreground and after a server restart) and reads the addresses once.
class LocalIpService : public Service<NetworkState> {
 public:
  // `monitor` may be null: then nothing is watched. Both must outlive the service.
  LocalIpService(LocalIpSources sources, ConnectivityMonitor* monitor, QObject* parent = nullptr);
  ~LocalIpService() override;

  // InitLocalIpAction: subscribes again, then reads the addresses in a later turn of the loop.
  void initLocalIp();
  // FetchLocalIpAction: throws when the interfaces cannot be listed.
  void fetchLocalIp();

 private:
  void fetchAndLogFailure();

  LocalIpSources sources_;
  ConnectivityMonitor* monitor_;
  Subscription connectivity_;
};

}  // namespace bryndle
