#pragma once

#include "plugins/clipboard_plugin.h"

namespace bryndle::plugins {

// The system clipboard through QClipboard.
class LinuxClipboard final : public ClipboardPlugin {
 public:
  using ClipboardPlugin::ClipboardPlugin;
  ClipboardContent read() const override;
  void setText(const QString& text) override;
};

}  // namespace bryndle::plugins
