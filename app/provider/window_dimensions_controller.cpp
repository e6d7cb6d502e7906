/*
 * Decides where the window opens and records where it was left. At start
 * initDimensionsConfiguration gathers the screens and the stored values, initialPlacement picks a
 * restored or a default placement from them, and the result goes to the window manager. The store
 * methods write new values through the persistence service. Storing and restoring share one rough
 * bounds test, and restoring adds a stricter test of the title bar against single screens.
 */
#include "provider/window_dimensions_controller.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

#include "plugins/window_manager_plugin.h"

namespace bryndle {
namespace {

// A screen's extent is its visible area, or the whole screen when no visible area is known.
QRectF extentOf(const plugins::ScreenInfo& screen) {
  if (screen.availableGeometry.isValid()) return QRectF(screen.availableGeometry);
  return QRectF(QPointF(0, 0), QSizeF(screen.geometry.size()));
}

// The strip of a window's top where its title bar is.
constexpr double kTitleBarHeight = 32;

bool finite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }
bool finite(QSizeF size) { return std::isfinite(size.width()) && std::isfinite(size.height()); }

}  // namespace

// Screens of 1920 × 1080 at the origin and 1280 × 800 to its right make a strip 3200 wide and 1080
// tall. A window of 400 × 200 at (2000, 850) ends at 2400 and 1050 and passes, although it lies
// below the second screen.
bool isInScreenBounds(const std::vector<plugins::ScreenInfo>& screens, QPointF position,
                      std::optional<QSizeF> size) {
  double totalWidth = 0;
  double tallestHeight = 0;
  // The minima start at 0, so these limits move only for a screen left of or above the origin.
  double smallestX = 0;
  double smallestY = 0;
  for (const plugins::ScreenInfo& screen : screens) {
    const QRectF extent = extentOf(screen);
    totalWidth += extent.width();
    tallestHeight = std::max(tallestHeight, extent.height());
    smallestX = std::min(smallestX, extent.x());
    smallestY = std::min(smallestY, extent.y());
  }
  const double width = size ? size->width() : 0;
  const double height = size ? size->height() : 0;
  // Written so that a comparison with a value that is not a number fails.
  return position.x() >= smallestX && position.x() + width <= totalWidth &&
         position.y() >= smallestY && position.y() + height <= tallestHeight;
}

bool titleBarMeetsScreen(const std::vector<plugins::ScreenInfo>& screens, QPointF position,
                         QSizeF size) {
  if (!finite(position) || !finite(size) || size.width() <= 0) return false;
  // The strip is 32 high for a window 600 high, 20 for one of 20, and 1 for a height of 0, so that
  // it still has an area to overlap.
  const QRectF titleBar(
      position, QSizeF(size.width(), std::min(kTitleBarHeight, std::max(size.height(), 1.0))));
  return std::any_of(screens.begin(), screens.end(), [&](const plugins::ScreenInfo& screen) {
    // A title bar at (2000, 850) misses a screen that ends at 800, so the window from the strip
    // example is refused here. Touching an edge gives no area and does not count.
    const QRectF overlap = titleBar.intersected(extentOf(screen));
    return overlap.width() > 0 && overlap.height() > 0;
  });
}

InitialPlacement initialPlacement(const std::vector<plugins::ScreenInfo>& screens,
                                  bool savePlacement,
                                  const std::optional<WindowDimensions>& stored) {
  if (savePlacement && stored) {
    const QPointF position(stored->offsetX, stored->offsetY);
    const QSizeF size(stored->width, stored->height);
    // Both tests come before the rounding, because lround has no defined result for infinities or
    // for values that are not numbers.
    if (isInScreenBounds(screens, position, size) && titleBarMeetsScreen(screens, position, size)) {
      // Each side is raised on its own: 380.6 × 700 rounds to 381 × 700 and becomes 400 × 700.
      const QSize restored = QSize(static_cast<int>(std::lround(size.width())),
                                   static_cast<int>(std::lround(size.height())))
                                 .expandedTo(kMinimumWindowSize);
      return {restored, QPoint(static_cast<int>(std::lround(position.x())),
                               static_cast<int>(std::lround(position.y())))};
    }
  }
  const plugins::ScreenInfo* primary = nullptr;
  for (const plugins::ScreenInfo& screen : screens) {
    if (screen.primary) {
      primary = &screen;
      break;
    }
  }
  // With no screen marked primary the first one stands in; with no screens at all the width is 0,
  // which selects the minimum size.
  if (!primary && !screens.empty()) primary = &screens.front();
  const double width = primary ? extentOf(*primary).width() : 0;
  return {width >= 1200 ? QSize(900, 600) : kMinimumWindowSize, std::nullopt};
}

WindowDimensionsController::WindowDimensionsController(PersistenceService& persistence,
                                                       const plugins::ScreenInfoPlugin* screens)
    : persistence_(persistence), screens_(screens) {}

std::vector<plugins::ScreenInfo> WindowDimensionsController::screens() const {
  return screens_ ? screens_->screens() : std::vector<plugins::ScreenInfo>{};
}

void WindowDimensionsController::initDimensionsConfiguration(
    plugins::WindowManagerPlugin& windowManager) const {
  windowManager.setMinimumSize(kMinimumWindowSize);
  const InitialPlacement placement = initialPlacement(
      screens(), persistence_.getSaveWindowPlacement(), persistence_.getWindowLastDimensions());
  if (placement.position) {
    windowManager.setGeometry(QRect(*placement.position, placement.size));
    return;
  }
  // The size is set before centring, because the centred position depends on it.
  windowManager.setGeometry(QRect(windowManager.geometry().topLeft(), placement.size));
  windowManager.center();
}

bool WindowDimensionsController::isInScreenBounds(QPointF position,
                                                  std::optional<QSizeF> size) const {
  // The qualified name reaches the free function, which the member of the same name hides here.
  return bryndle::isInScreenBounds(screens(), position, size);
}

QCoro::Task<> WindowDimensionsController::storeDimensions(QPointF position, QSizeF size) {
  // Only the point is tested, so a window that reaches past the edge is still stored. The writes
  // run one after another, and an exception from one leaves the later ones undone.
  if (!isInScreenBounds(position)) co_return;
  co_await persistence_.setWindowOffsetX(position.x());
  co_await persistence_.setWindowOffsetY(position.y());
  co_await persistence_.setWindowHeight(size.height());
  co_await persistence_.setWindowWidth(size.width());
}

QCoro::Task<> WindowDimensionsController::storePosition(QPointF position) {
  if (!isInScreenBounds(position)) co_return;
  co_await persistence_.setWindowOffsetX(position.x());
  co_await persistence_.setWindowOffsetY(position.y());
}

QCoro::Task<> WindowDimensionsController::storeSize(QSizeF size) {
  co_await persistence_.setWindowHeight(size.height());
  co_await persistence_.setWindowWidth(size.width());
}

}  // namespace bryndle
