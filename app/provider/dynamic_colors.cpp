/*
 * Finds out at start whether the platform offers colours of its own. An AccentColorSource holds
 * two questions as functions, getDynamicColors() asks them in order and stops at the first answer,
 * and DynamicColorsHolder keeps the outcome for later readers.
 */
#include "provider/dynamic_colors.h"

#include <stdexcept>

#include "common/util/logger.h"

namespace bryndle {
namespace {

Logger themeLog() { return Logger(QStringLiteral("Theme")); }

}  // namespace

AccentColorSource AccentColorSource::platform() {
  return AccentColorSource{[] { return std::optional<QColor>(); },
                           [] { return std::optional<QColor>(); }};
}

AccentColorSource AccentColorSource::fromPlugin(QPointer<plugins::AccentColorsPlugin> plugin) {
  if (!plugin) return platform();
  // The plug-in may be destroyed after this source is made, so both functions test the guarded
  // pointer again at the time of the call.
  return AccentColorSource{
      [plugin] { return plugin ? plugin->corePalette() : std::optional<QColor>(); },
      [plugin] { return plugin ? plugin->accentColor() : std::optional<QColor>(); }};
}

std::optional<DynamicColors> getDynamicColors(const AccentColorSource& source) {
  const Logger logger = themeLog();
  try {
    if (source.corePalette) {
      if (std::optional<QColor> palette = source.corePalette()) {
        logger.fine(QStringLiteral("Dynamic colors: core palette detected"));
        return DynamicColors{palette, std::nullopt};
      }
    }
  } catch (...) {
    logger.fine(QStringLiteral("Dynamic colors: failed to obtain core palette"));
  }
  try {
    if (source.accentColor) {
      if (std::optional<QColor> accent = source.accentColor()) {
        logger.fine(QStringLiteral("Dynamic colors: accent color detected"));
        return DynamicColors{std::nullopt, accent};
      }
    }
  } catch (...) {
    logger.fine(QStringLiteral("Dynamic colors: failed to obtain accent color"));
  }
  return std::nullopt;
}

const std::optional<DynamicColors>& DynamicColorsHolder::get() const {
  // Two optionals are nested: the outer one is empty until set() was called, the inner one is
  // empty when the platform has no colours, which is a valid answer.
  if (!colors_) throw std::logic_error("not initialized");
  return *colors_;
}

}  // namespace bryndle
