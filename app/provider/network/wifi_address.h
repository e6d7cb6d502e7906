#pragma once

#include <QString>

#include <optional>

#include "common/util/network_interfaces.h"

namespace bryndle {

// The platform's answer to "which address does this machine have on Wi-Fi".
class WifiAddressSource {
 public:
  virtual ~WifiAddressSource() = default;
  // The IPv4 address of the Wi-Fi interface, none without one; throws std::runtime_error
  // when the platform cannot be asked.
  virtual std::optional<QString> wifiAddress() const = 0;
};

// Linux: an interface is wireless when the kernel gives it a "wireless" or "phy80211" entry
// below /sys/class/net/<name>; the first such interface with an IPv4 address answers.
class LinuxWifiAddressSource final : public WifiAddressSource {
 public:
  explicit LinuxWifiAddressSource(const NetworkInterfaceLister& interfaces,
                                  QString sysfsNetRoot = QStringLiteral("/sys/class/net"));
  std::optional<QString> wifiAddress() const override;

 private:
  const NetworkInterfaceLister& interfaces_;
  QString sysfsNetRoot_;
};

}  // namespace bryndle
