#pragma once

#include <QList>
#include <QString>

#include <utility>
#include <variant>

namespace bryndle {

// Probe every address of the /24 subnet of this local address.
struct HttpInterfaceScanTask {
  QString localIp;
  int port = 0;
  bool https = false;
};

// Probe each stored favourite at its address and port.
struct HttpFavoriteScanTask {
  QList<std::pair<QString, int>> favorites;
  bool https = false;
};

// What the HTTP scan worker takes.
using HttpScanTask = std::variant<HttpInterfaceScanTask, HttpFavoriteScanTask>;

}  // namespace bryndle
