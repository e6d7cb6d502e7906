/*
 * Collects the addresses of the filtered network interfaces, adds the Wi-Fi address and sorts the
 * likeliest one to the front. Reading gathers and logs, while the ranking is a pure function of
 * its two arguments.
 */
#include "provider/network/local_ips.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {
namespace {

const Logger& networkInfoLogger() {
  static const Logger logger{QString(logger_names::networkInfo)};
  return logger;
}

bool endsInDotOne(const QString& address) { return address.endsWith(QStringLiteral(".1")); }

}  // namespace

QStringList rankIpAddresses(const QStringList& addresses, const std::optional<QString>& primary) {
  QStringList candidates;
  std::optional<QString> rankedFirst;
  if (!primary) {
    candidates = addresses;
  } else if (addresses.isEmpty()) {
    // A lone primary is returned as it is, even when it ends in ".1".
    return {*primary};
  } else {
    candidates.append(*primary);
    for (const QString& address : addresses) {
      if (!candidates.contains(address)) candidates.append(address);
    }
    if (!endsInDotOne(*primary)) rankedFirst = primary;
  }
  // Given .1 and .5 with primary .7, the ranks are 0, 1 and 10, so the result is .7, .5, .1. A
  // primary ending in ".1" gets 0 like its kind but, being appended first, leads them.
  auto rank = [&](const QString& address) {
    if (rankedFirst && address == *rankedFirst) return 10;
    return endsInDotOne(address) ? 0 : 1;
  };
  // The sort must be stable, as equal ranks rely on it to keep their given order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const QString& a, const QString& b) { return rank(a) > rank(b); });
  return candidates;
}

QStringList readLocalIps(const LocalIpSources& sources) {
  std::optional<QString> wifi;
  try {
    wifi = sources.wifi->wifiAddress();
  } catch (const std::exception& error) {
    networkInfoLogger().warning(QStringLiteral("Failed to get wifi IP"),
                                QString::fromStdString(error.what()));
  }

  const InterfaceFilter filter =
      sources.currentFilter ? sources.currentFilter() : InterfaceFilter{};
  const QList<NetworkInterface> interfaces =
      getNetworkInterfaces(*sources.interfaces, filter.networkBlacklist, filter.networkWhitelist);
  QStringList collected;
  for (const NetworkInterface& interface : interfaces) {
    for (const QString& address : interface.addresses) {
      // A colon occurs in IPv6 addresses only, so this keeps the IPv4 ones.
      if (!address.contains(QLatin1Char(':'))) collected.append(address);
    }
  }

  const QStringList ranked = rankIpAddresses(collected, wifi);
  networkInfoLogger().info(
      QStringLiteral("Network state: [%1]").arg(ranked.join(QStringLiteral(", "))));
  return ranked;
}

}  // namespace bryndle
