#pragma once

#include <QPointer>

#include <functional>

#include "core/stream.h"
#include "plugins/connectivity_plugin.h"

namespace bryndle {

// Tells when the machine's network connectivity changed, so that the local addresses can be
// read again.
class ConnectivityMonitor {
 public:
  virtual ~ConnectivityMonitor() = default;
  // Calls `onChange` on the calling thread after every change until the subscription is
  // cancelled. Without a way to watch, the subscription never fires.
  virtual Subscription subscribe(std::function<void()> onChange) = 0;
};

// Watches through Qt's network information backends (NetworkManager, GLib) when one loads.
// Main thread only.
class QtConnectivityMonitor final : public ConnectivityMonitor {
 public:
  Subscription subscribe(std::function<void()> onChange) override;
};

// Watches through the runner's connectivity plug-in.
class PluginConnectivityMonitor final : public ConnectivityMonitor {
 public:
  explicit PluginConnectivityMonitor(plugins::ConnectivityPlugin* plugin) : plugin_(plugin) {}
  Subscription subscribe(std::function<void()> onChange) override;

 private:
  QPointer<plugins::ConnectivityPlugin> plugin_;
};

}  // namespace bryndle
