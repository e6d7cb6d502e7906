#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>

#include <optional>

#include "common/model/device.h"
#include "core/service.h"
#include "model/nearby_devices_state.h"
#include "provider/animation_switch.h"
#include "widget/icons.h"

namespace bryndle {

class LocaleSettings;
class OpacitySlideshow;

// A label on a rounded plate (radius 5, 8 pixels of space left and right). The label is
// plain text: it can be a peer's device model. text() is always the whole label.
class DeviceBadge : public QLabel {
  Q_OBJECT
 public:
  DeviceBadge(const QColor& background, const QColor& foreground, const QString& label,
              QWidget* parent = nullptr);

  void setColors(const QColor& background, const QColor& foreground);
  QSize sizeHint() const override;
  // A few letters: a long model is cut with "…" rather than widening the row it sits in.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QColor foreground_;
};

// A label of one line whose font shrinks so that its whole text fits the width, from a base
// size down to a floor that stays readable; a text still too long at the floor is cut with
// "…" and shown whole in its tooltip. text() is always the whole text.
class FittedLabel : public QLabel {
  Q_OBJECT
 public:
  // The floor, unless set: 60 % of the base, but no less than 14 pixels (nor more than the
  // base).
  static int defaultFloor(int basePixelSize);

  FittedLabel(int basePixelSize, QWidget* parent = nullptr);

  int basePixelSize() const { return base_; }
  int floorPixelSize() const { return floor_; }
  void setFloorPixelSize(int pixels);
  // What the text is drawn at in the label's present width, and whether it is cut there.
  int shownPixelSize() const;
  bool isElided() const;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Fit {
    QFont font;
    QString shown;
    bool elided = false;
  };
  Fit fit() const;

  int base_;
  int floor_;
};

// A card (10-pixel corners, no margin) holding a leading icon, 15 pixels of gap, then a title
// and, 5 pixels below it, a subtitle control. It has no action of its own. In a dark theme
// the card takes the secondary container colour.
class CustomListTile : public QFrame {
  Q_OBJECT
 public:
  CustomListTile(QWidget* icon, QWidget* title, QWidget* subtitle, int padding = 15,
                 QWidget* parent = nullptr);

  QWidget* iconWidget() const { return icon_; }
  QWidget* titleWidget() const { return title_; }
  QWidget* subtitleWidget() const { return subtitle_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColors();

  QWidget* icon_;
  QWidget* title_;
  QWidget* subtitle_;
};

// The badge colours of device rows: the secondary container mixed 30 % towards white, and the
// text colour on secondary containers.
QColor deviceBadgeBackground();
QColor deviceBadgeForeground();

// One device: its type icon (46 pixels), its alias (or the given name) at 20 pixels and a row
// of badges: "WebRTC" for a device without an address, else "LAN • HTTP", then its model.
class DeviceListTile : public CustomListTile {
  Q_OBJECT
 public:
  DeviceListTile(const Device& device, std::optional<QString> nameOverride,
                 const LocaleSettings& texts, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QList<DeviceBadge*> badges() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  Device device_;
  std::optional<QString> nameOverride_;
  const LocaleSettings& texts_;
  FittedLabel* title_;
  DeviceBadge* transport_;
  DeviceBadge* model_ = nullptr;
};

// The row shown while no device is listed: scanning (a slideshow of the device-type icons,
// "Scanning for devices..." and two empty badges) while a favourite scan or a subnet scan
// runs, else "No devices found" with a hint. Follows the nearby-devices state and the
// animation switch.
class DevicePlaceholderListTile : public CustomListTile {
  Q_OBJECT
 public:
  DevicePlaceholderListTile(Service<NearbyDevicesState>& nearby, const AnimationSwitch& animations,
                            const LocaleSettings& texts, QWidget* parent = nullptr);

  bool scanning() const { return scanning_; }
  OpacitySlideshow* slideshow() const { return slideshow_; }
  QLabel* titleLabel() const { return title_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  static QWidget* makeIcon(const AnimationSwitch& animations);
  void follow(const NearbyDevicesState& state);
  void retranslate();

  const AnimationSwitch& animations_;
  const LocaleSettings& texts_;
  OpacitySlideshow* slideshow_ = nullptr;
  IconLabel* idleIcon_ = nullptr;
  FittedLabel* title_;
  QWidget* scanningBadges_;
  QLabel* hint_;
  bool scanning_ = false;
  bool followed_ = false;
};

}  // namespace bryndle
