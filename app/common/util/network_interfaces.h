#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace bryndle {

// One interface of the machine with the texts of its addresses (IPv4 and IPv6), loopback
// and link-local addresses left out.
struct NetworkInterface {
  QString name;
  QStringList addresses;

  bool operator==(const NetworkInterface&) const = default;
};

// The source of the machine's interfaces; tests feed fixed lists through it.
class NetworkInterfaceLister {
 public:
  virtual ~NetworkInterfaceLister() = default;
  // Interfaces in the order the system lists them; throws std::runtime_error on failure.
  virtual QList<NetworkInterface> list() const = 0;
};

// The interfaces the operating system reports. Interfaces that keep no address once
// loopback and link-local ones are left out are not listed.
class SystemNetworkInterfaceLister final : public NetworkInterfaceLister {
 public:
  QList<NetworkInterface> list() const override;
};

// Compiles an address pattern such as "192.168.*.*": a dot is a literal dot, a star stands
// for one dotted segment, anything else keeps its regular-expression meaning, and the whole
// address must match. Throws std::invalid_argument for a pattern that does not compile.
QRegularExpression buildRegExpFromIpFilter(const QString& pattern);

// Drops the interfaces that the allow list (networkWhitelist) or the deny list
// (networkBlacklist) exclude; an absent list is no filter, an empty allow list passes
// nothing. Each dropped interface is logged on "NetworkInterface".
QList<NetworkInterface> filterNetworkInterfaces(const QList<NetworkInterface>& interfaces,
                                                const std::optional<QStringList>& networkBlacklist,
                                                const std::optional<QStringList>& networkWhitelist);

// Lists the interfaces of `lister` that pass the filter, in the order the system listed them.
QList<NetworkInterface> getNetworkInterfaces(const NetworkInterfaceLister& lister,
                                             const std::optional<QStringList>& networkBlacklist,
                                             const std::optional<QStringList>& networkWhitelist);

}  // namespace bryndle
