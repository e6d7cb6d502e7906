/*
 * Shows a sync icon that turns while a scan runs, and starts scans when clicked. Changes in the
 * nearby devices, the local addresses or the animation switch all lead to refresh, which works out
 * the spin, the colour and the menu anew. One timer turns the button through advance, another
 * turns the menu entries through turnMenuIcons. With up to three addresses a click starts a smart
 * scan; with more it opens a menu that scans one address at a time.
 */
#include "widget/scan_button.h"

#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <vector>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "config/foundation/color_scheme.h"
#include "config/foundation/theme.h"
#include "gen/locale_settings.h"
#include "provider/animation_switch.h"
#include "provider/network/local_ip_service.h"
#include "widget/icons.h"

namespace bryndle {
namespace {

std::vector<QString> localIpsOf(const LocalIpService* localIp) {
  return localIp ? localIp->state().localIps : std::vector<QString>{};
}

}  // namespace

// Callers drop the returned task, so a std::exception has to be caught here to be noticed at all.
// The scan is taken by value so that it lives in this coroutine's frame while it is awaited.
QCoro::Task<> runScan(QCoro::Task<> scan) {
  try {
    co_await std::move(scan);
  } catch (const std::exception& error) {
    Logger(logger_names::discovery)
        .warning(QStringLiteral("Scan failed"), QString::fromUtf8(error.what()));
  }
}

ScanButton::ScanButton(Dependencies dependencies, QWidget* parent)
    : QToolButton(parent),
      dependencies_(std::move(dependencies)),
      frames_(new QTimer(this)),
      menuFrames_(new QTimer(this)) {
  setObjectName(QStringLiteral("scanButton"));
  setAutoRaise(true);
  setFixedSize(40, 40);
  setCursor(Qt::PointingHandCursor);
  setToolTip(dependencies_.locale.translations().sendTab().scan());
  frames_->setInterval(33);
  connect(frames_, &QTimer::timeout, this, &ScanButton::advance);
  menuFrames_->setInterval(33);
  connect(menuFrames_, &QTimer::timeout, this, &ScanButton::turnMenuIcons);
  connect(this, &QToolButton::clicked, this, &ScanButton::pressed);
  // Each of these dependencies may be null; the button then does without its signal and refresh
  // falls back to a default.
  if (dependencies_.nearbyDevices)
    connect(dependencies_.nearbyDevices, &ServiceBase::changed, this, &ScanButton::refresh);
  if (dependencies_.localIp)
    connect(dependencies_.localIp, &ServiceBase::changed, this, &ScanButton::refresh);
  if (dependencies_.animations)
    connect(dependencies_.animations, &AnimationSwitch::changed, this, &ScanButton::refresh);
  refresh();
}

void ScanButton::refresh() {
  const bool animations = !dependencies_.animations || dependencies_.animations->enabled();
  const NearbyDevicesState state =
      dependencies_.nearbyDevices ? dependencies_.nearbyDevices->state() : NearbyDevicesState{};
  const bool scanning = state.runningFavoriteScan || !state.runningIps.empty();
  spinning_ = animations && scanning;
  // With animations off, orange stands in for the spin. Only scans of addresses count here; a
  // favourite scan alone leaves the normal colour.
  colour_ = !animations && !state.runningIps.empty() ? QColor(kWarningOrange)
                                                     : palette().color(QPalette::ButtonText);
  // A spin that stops leaves the icon at its last angle; the next one goes on from there.
  if (spinning_ && !frames_->isActive()) frames_->start();
  if (!spinning_) frames_->stop();
  const std::vector<QString> addresses = localIpsOf(dependencies_.localIp);
  // Three addresses still scan directly; the fourth brings the menu.
  usesMenu_ = addresses.size() > 3;
  if (usesMenu_) {
    if (!menu_) {
      menu_ = new QMenu(this);
      menu_->setObjectName(QStringLiteral("scanMenu"));
      connect(menu_, &QMenu::aboutToShow, this, [this] {
        // Shown at once: the timer below looks at whether the menu is visible.
        QTimer::singleShot(0, this, &ScanButton::updateMenuFrames);
      });
      connect(menu_, &QMenu::aboutToHide, this, [this] { menuFrames_->stop(); });
    }
    // This deletes the actions the menu owns, so no pointer to an entry may be kept across a
    // refresh.
    menu_->clear();
    for (const QString& address : addresses) {
      const bool running = state.runningIps.contains(address);
      QAction* entry = menu_->addAction(
          materialIcon(MaterialIcon::sync,
                       running ? appColorScheme().primary : palette().color(QPalette::ButtonText),
                       20),
          address);
      entry->setObjectName(QStringLiteral("scanMenuEntry"));
      entry->setData(address);
      entry->setCheckable(false);
      entry->setIconVisibleInMenu(true);
      // updateMenuFrames and turnMenuIcons find the running entries by this property.
      entry->setProperty("scanning", running);
      // The address is captured by value because the list it comes from ends with this call.
      connect(entry, &QAction::triggered, this, [this, address] {
        if (!dependencies_.nearbyDevices) return;
        dependencies_.nearbyDevices->dispatch(ClearFoundDevicesAction{});
        static_cast<void>(runScan(startLegacySubnetScan(dependencies_.nearbyDevices,
                                                        dependencies_.scanSettings, {address})));
      });
    }
    // The entries were just made with an upright icon; this draws the running ones at the current
    // angle.
    turnMenuIcons();
  }
  // Has to follow the rebuild, since it reads the new entries' properties.
  updateMenuFrames();
  update();
}

void ScanButton::updateMenuFrames() {
  bool running = false;
  if (menu_) {
    for (const QAction* entry : menu_->actions())
      running = running || entry->property("scanning").toBool();
  }
  // The timer runs only while there is something to see: a closed menu or one with no running
  // entry costs no redraws.
  if (running && menu_->isVisible()) {
    if (!menuFrames_->isActive()) menuFrames_->start();
  } else {
    menuFrames_->stop();
  }
}

void ScanButton::turnMenuIcons() {
  if (!menu_) return;
  if (menuFrames_->isActive()) {
    // The same turn as the button's: once every two seconds, against the clock.
    menuAngle_ += 360.0 * 33 / 2000;
    if (menuAngle_ >= 360) menuAngle_ -= 360;
  }
  const qreal ratio = menu_->devicePixelRatioF();
  for (QAction* entry : menu_->actions()) {
    if (!entry->property("scanning").toBool()) continue;
    // Each frame starts from a fresh upright icon, so the blur of rotating does not build up.
    const QPixmap still =
        materialIconPixmap(MaterialIcon::sync, 20, appColorScheme().primary, ratio);
    QPixmap turned(still.size());
    turned.setDevicePixelRatio(ratio);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the middle of the 20 pixel icon, so that it turns about its centre and
    // not its corner.
    painter.translate(10, 10);
    painter.rotate(-menuAngle_);
    painter.drawPixmap(QRectF(-10, -10, 20, 20), still, QRectF(still.rect()));
    // Painting must end before the pixmap is handed to the icon.
    painter.end();
    entry->setIcon(QIcon(turned));
  }
}

void ScanButton::pressed() {
  if (!dependencies_.nearbyDevices) return;
  if (usesMenu_ && menu_) {
    // 40 is the button's fixed height, so the menu opens right below it. popup returns at once,
    // without waiting for a choice.
    menu_->popup(mapToGlobal(QPoint(0, 40)));
    return;
  }
  // Cleared before the scan starts, so that nothing the new scan finds is wiped.
  dependencies_.nearbyDevices->dispatch(ClearFoundDevicesAction{});
  // Dropping a QCoro task does not cancel it; the scan runs on by itself.
  static_cast<void>(
      runScan(startSmartScan(dependencies_.nearbyDevices, dependencies_.scanSettings)));
}

void ScanButton::advance() {
  if (!spinning_) return;
  // One turn every two seconds.
  angle_ += 360.0 * 33 / 2000;
  // Subtracting keeps the remainder, so the speed stays even: at 5.94 degrees a frame, the 61st
  // frame from 0 reaches 362.34 and goes on from 2.34.
  if (angle_ >= 360) angle_ -= 360;
  update();
}

void ScanButton::paintEvent(QPaintEvent* event) {
  // The base class paints the button's background first, and the icon goes on top.
  QToolButton::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap icon = materialIconPixmap(MaterialIcon::sync, 24, colour_, devicePixelRatioF());
  painter.translate(width() / 2.0, height() / 2.0);
  // Positive angles turn clockwise in Qt, hence the minus sign.
  painter.rotate(-angle_);
  painter.drawPixmap(QRectF(-12, -12, 24, 24), icon, QRectF(icon.rect()));
}

}  // namespace bryndle
