#pragma once

#include "plugins/connectivity_plugin.h"

namespace bryndle::plugins {

// Watches through Qt's network information backends (NetworkManager, GLib) when one loads.
class LinuxConnectivity final : public ConnectivityPlugin {
 public:
  explicit LinuxConnectivity(QObject* parent = nullptr);
  bool canWatch() const override { return watching_; }

 private:
  bool watching_ = false;
};

}  // namespace bryndle::plugins
