#pragma once

#include "plugins/permissions_plugin.h"

namespace bryndle::plugins {

// A Linux desktop asks for no permissions: everything is granted.
class LinuxPermissions final : public PermissionsPlugin {
 public:
  using PermissionsPlugin::PermissionsPlugin;
  bool isGranted(Permission) const override { return true; }
  void request(Permission, std::function<void(bool)> done) override {
    if (done) done(true);
  }
};

}  // namespace bryndle::plugins
