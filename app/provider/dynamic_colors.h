#pragma once

#include <QColor>
#include <QPointer>

#include <functional>
#include <optional>

#include "plugins/accent_colors_plugin.h"

namespace bryndle {

// The platform's accent colours, read once at start. Only whether they exist matters: the
// settings offer the colour mode `system` then.
struct DynamicColors {
  std::optional<QColor> corePalette;
  std::optional<QColor> accent;
};

// Where the platform's colours come from; each question may throw when asking fails.
struct AccentColorSource {
  std::function<std::optional<QColor>()> corePalette;
  std::function<std::optional<QColor>()> accentColor;

  // Without an accent-colours plug-in: both answer nothing.
  static AccentColorSource platform();
  // The questions put to the accent-colours plug-in (nothing without one).
  static AccentColorSource fromPlugin(QPointer<plugins::AccentColorsPlugin> plugin);
};

// The core palette when the platform gives one, else its accent colour, else nothing. A
// failure to ask is logged (debug) and the next question is tried.
std::optional<DynamicColors> getDynamicColors(const AccentColorSource& source);

// Holds the colours read at start. Reading before they were set is a fault of the start-up
// order and throws.
class DynamicColorsHolder {
 public:
  void set(std::optional<DynamicColors> colors) { colors_ = std::move(colors); }
  // Throws std::logic_error("not initialized") before set().
  const std::optional<DynamicColors>& get() const;
  bool available() const { return get().has_value(); }

 private:
  std::optional<std::optional<DynamicColors>> colors_;
};

}  // namespace bryndle
