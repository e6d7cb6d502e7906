#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "common/util/network_interfaces.h"
#include "provider/network/wifi_address.h"

namespace bryndle {

// The interface filter of the settings at the moment of a read.
struct InterfaceFilter {
  std::optional<QStringList> networkWhitelist;
  std::optional<QStringList> networkBlacklist;
};

// Orders local addresses best first: the Wi-Fi address (the primary) first unless it ends
// in ".1", addresses ending in ".1" (routers, virtual adapters) last, the rest in between in
// their given order.
QStringList rankIpAddresses(const QStringList& addresses, const std::optional<QString>& primary);

// What a read of the local addresses needs: the system's interfaces, the Wi-Fi address and
// the filter that is current when the read runs.
struct LocalIpSources {
  const NetworkInterfaceLister* interfaces = nullptr;
  const WifiAddressSource* wifi = nullptr;
  std::function<InterfaceFilter()> currentFilter;
};

// Reads the local IPv4 addresses, best first. A failing Wi-Fi lookup is logged and skipped;
// a failure to list the interfaces throws.
QStringList readLocalIps(const LocalIpSources& sources);

}  // namespace bryndle
