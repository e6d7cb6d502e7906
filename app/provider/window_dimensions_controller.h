#pragma once

#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "plugins/screen_info_plugin.h"
#include "provider/persistence_service.h"

namespace bryndle {

namespace plugins {
class WindowManagerPlugin;
}

// The window is never smaller than this, in logical pixels.
inline constexpr QSize kMinimumWindowSize{400, 500};

// Where the window opens: the size, and the position, or centred when there is none.
struct InitialPlacement {
  QSize size;
  std::optional<QPoint> position;

  bool operator==(const InitialPlacement&) const = default;
};

// Whether a window at `position` (with `size`, or none) lies within the screens taken as one
// strip: at or right of the leftmost origin, within the sum of all widths, at or below the
// topmost origin and within the tallest height. A value that is not a number is never inside.
bool isInScreenBounds(const std::vector<plugins::ScreenInfo>& screens, QPointF position,
                      std::optional<QSizeF> size = std::nullopt);

// Whether the top strip of a window, where the user grabs it, meets a screen that exists.
// The strip test above lets a window open off every screen (below a short monitor, in the
// gap beside a monitor that was removed), so a stored placement must pass this one too.
bool titleBarMeetsScreen(const std::vector<plugins::ScreenInfo>& screens, QPointF position,
                         QSizeF size);

// The stored placement when it may be restored and is on a screen; otherwise 900 × 600 on a
// primary screen at least 1200 wide, else the minimum size, centred.
InitialPlacement initialPlacement(const std::vector<plugins::ScreenInfo>& screens,
                                  bool savePlacement,
                                  const std::optional<WindowDimensions>& stored);

// Remembers the window's placement in the settings file and restores it at start.
class WindowDimensionsController {
 public:
  // Without a screen plug-in no screen is known, and only the origin is in bounds.
  WindowDimensionsController(PersistenceService& persistence,
                             const plugins::ScreenInfoPlugin* screens);

  // The minimum size, then the initial placement.
  void initDimensionsConfiguration(plugins::WindowManagerPlugin& windowManager) const;

  bool isInScreenBounds(QPointF position, std::optional<QSizeF> size = std::nullopt) const;
  // Writes all four values, only when the position is in bounds. Throws PersistenceError.
  QCoro::Task<> storeDimensions(QPointF position, QSizeF size);
  QCoro::Task<> storePosition(QPointF position);
  QCoro::Task<> storeSize(QSizeF size);

 private:
  std::vector<plugins::ScreenInfo> screens() const;

  PersistenceService& persistence_;
  const plugins::ScreenInfoPlugin* screens_;
};

}  // namespace bryndle
