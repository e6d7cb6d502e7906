#pragma once

#include <QColor>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include "provider/network/nearby_devices_service.h"

class QMenu;
class QTimer;

namespace bryndle {

class AnimationSwitch;
class LocalIpService;
class LocaleSettings;

// Runs a scan to its end; a scan that fails has told the service already and is only logged.
QCoro::Task<> runScan(QCoro::Task<> scan);

// The scan button of the send screen: it spins while a scan runs (and animations are on),
// is orange while animations are off and an address is being scanned, and is a plain button
// with up to three local addresses, a menu of the addresses with more.
class ScanButton : public QToolButton {
  Q_OBJECT
 public:
  // What the button follows and starts scans with. The services may be missing (null): no
  // scan starts, no address is listed, animations run.
  struct Dependencies {
    const LocaleSettings& locale;
    NearbyDevicesService* nearbyDevices = nullptr;
    const LocalIpService* localIp = nullptr;
    const AnimationSwitch* animations = nullptr;
    // The scans read the port, the encryption switch and the local addresses when they run.
    ScanSettings scanSettings;
  };

  explicit ScanButton(Dependencies dependencies, QWidget* parent = nullptr);

  bool spinning() const { return spinning_; }
  bool usesMenu() const { return usesMenu_; }
  QColor iconColour() const { return colour_; }
  QMenu* addressMenu() const { return menu_; }
  // One frame of the spin; nothing while it does not spin.
  void advance();
  // How far the icon has turned, in degrees.
  double angle() const { return angle_; }
  // How far the icons of the addresses being scanned have turned in the open menu, in degrees.
  double menuAngle() const { return menuAngle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void pressed();
  void updateMenuFrames();
  void turnMenuIcons();

  Dependencies dependencies_;
  QMenu* menu_ = nullptr;
  bool spinning_ = false;
  bool usesMenu_ = false;
  QColor colour_;
  double angle_ = 0;
  QTimer* frames_;
  // The menu's icons turn whatever the animation switch says, but only while it is open.
  QTimer* menuFrames_;
  double menuAngle_ = 0;
};

}  // namespace bryndle
