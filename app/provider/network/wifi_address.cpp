/*
 * Finds the machine's Wi-Fi address by checking each listed interface for a wireless entry in
 * sysfs and returning its first IPv4 address.
 */
#include "provider/network/wifi_address.h"

#include <QFileInfo>
#include <QHostAddress>

namespace bryndle {

// The lister is kept by reference and must outlive this object.
LinuxWifiAddressSource::LinuxWifiAddressSource(const NetworkInterfaceLister& interfaces,
                                               QString sysfsNetRoot)
    : interfaces_(interfaces), sysfsNetRoot_(std::move(sysfsNetRoot)) {}

std::optional<QString> LinuxWifiAddressSource::wifiAddress() const {
  for (const NetworkInterface& interface : interfaces_.list()) {
    // Names come from the kernel, but a slash would still lead outside the interface's folder.
    if (interface.name.isEmpty() || interface.name.contains(QLatin1Char('/'))) continue;
    const QString folder = sysfsNetRoot_ + QLatin1Char('/') + interface.name;
    const bool wireless = QFileInfo::exists(folder + QStringLiteral("/wireless")) ||
                          QFileInfo::exists(folder + QStringLiteral("/phy80211"));
    if (!wireless) continue;
    for (const QString& address : interface.addresses) {
      // IPv6 and unparsable texts are passed over; a wireless interface without IPv4 does not end
      // the search.
      if (QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol) return address;
    }
  }
  return std::nullopt;
}

}  // namespace bryndle
