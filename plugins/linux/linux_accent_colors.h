#pragma once

#include "plugins/accent_colors_plugin.h"

namespace bryndle::plugins {

// Linux desktops give Qt no accent colour of their own, so there is none.
class LinuxAccentColors final : public AccentColorsPlugin {
 public:
  using AccentColorsPlugin::AccentColorsPlugin;
  std::optional<QColor> accentColor() const override { return std::nullopt; }
};

}  // namespace bryndle::plugins
