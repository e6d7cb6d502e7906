#pragma once

#include <QString>

namespace bryndle {

// Probe one address, as the favourite dialog does when it checks what the user typed.
struct HttpTargetTask {
  QString ip;
  int port = 0;
  bool https = false;
};

}  // namespace bryndle
