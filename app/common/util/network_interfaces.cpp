/*
 * Lists the machine's network interfaces and drops those that the user's address filters exclude.
 * A lister supplies names and address texts, the filter patterns are compiled to anchored regular
 * expressions, and each interface is then kept or dropped as a whole. Nothing is cached between
 * calls, so each call asks the lister and compiles the patterns again.
 */
#include "common/util/network_interfaces.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <stdexcept>

#include "common/util/logger.h"
#include "common/util/logger_names.h"

namespace bryndle {
namespace {

// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe.
const Logger& interfaceLogger() {
  static const Logger logger{QString(logger_names::networkInterface)};
  return logger;
}

// Keeps "no list" (nullopt) apart from "empty list", because the filter treats them differently.
// An invalid pattern throws out of here.
std::optional<QList<QRegularExpression>> compile(const std::optional<QStringList>& patterns) {
  if (!patterns) return std::nullopt;
  QList<QRegularExpression> compiled;
  compiled.reserve(patterns->size());
  for (const QString& pattern : *patterns) compiled.append(buildRegExpFromIpFilter(pattern));
  return compiled;
}

// One matching pair is enough. With no addresses or no patterns the result is false.
bool anyAddressMatches(const QStringList& addresses, const QList<QRegularExpression>& patterns) {
  for (const QString& address : addresses) {
    for (const QRegularExpression& pattern : patterns) {
      if (pattern.match(address).hasMatch()) return true;
    }
  }
  return false;
}

}  // namespace

QList<NetworkInterface> SystemNetworkInterfaceLister::list() const {
  QList<NetworkInterface> result;
  const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& interface : interfaces) {
    NetworkInterface entry{interface.name(), {}};
    for (const QNetworkAddressEntry& addressEntry : interface.addressEntries()) {
      const QHostAddress address = addressEntry.ip();
      if (address.isNull() || address.isLoopback() || address.isLinkLocal()) continue;
      const auto protocol = address.protocol();
      if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol) {
        continue;
      }
      entry.addresses.append(address.toString());
    }
    // An entry without addresses could never match a pattern, so it would pass any deny list.
    if (!entry.addresses.isEmpty()) result.append(std::move(entry));
  }
  return result;
}

QRegularExpression buildRegExpFromIpFilter(const QString& pattern) {
  QString expression = pattern;
  expression.replace(QLatin1Char('.'), QStringLiteral("\\."));
  expression.replace(QLatin1Char('*'), QStringLiteral("[^.]+"));
  QRegularExpression compiled(QRegularExpression::anchoredPattern(expression));
  if (!compiled.isValid()) {
    throw std::invalid_argument(QStringLiteral("Invalid network filter pattern \"%1\": %2")
                                    .arg(pattern, compiled.errorString())
                                    .toStdString());
  }
  return compiled;
}

QList<NetworkInterface> filterNetworkInterfaces(
    const QList<NetworkInterface>& interfaces, const std::optional<QStringList>& networkBlacklist,
    const std::optional<QStringList>& networkWhitelist) {
  // Both lists are compiled before the loop, so a bad pattern throws before any interface is
  // logged as ignored, even when there are no interfaces.
  const auto allow = compile(networkWhitelist);
  const auto deny = compile(networkBlacklist);
  QList<NetworkInterface> kept;
  for (const NetworkInterface& interface : interfaces) {
    const bool ignored = (allow && !anyAddressMatches(interface.addresses, *allow)) ||
                         (deny && anyAddressMatches(interface.addresses, *deny));
    if (ignored) {
      interfaceLogger().info(
          QStringLiteral("Ignore network interface %1 ([%2])")
              .arg(interface.name, interface.addresses.join(QStringLiteral(", "))));
      continue;
    }
    kept.append(interface);
  }
  return kept;
}

QList<NetworkInterface> getNetworkInterfaces(const NetworkInterfaceLister& lister,
                                             const std::optional<QStringList>& networkBlacklist,
                                             const std::optional<QStringList>& networkWhitelist) {
  return filterNetworkInterfaces(lister.list(), networkBlacklist, networkWhitelist);
}

}  // namespace bryndle
