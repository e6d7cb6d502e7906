#pragma once

#include <QFrame>
#include <QString>

#include "common/model/device.h"

class QLabel;
class QToolButton;

namespace bryndle {

class ElidedLabel;

// One device on the send screen: a card with a round checkbox, the type icon, the name (the
// favourite's alias for a favourite) and "address • model". Raised and in the primary colour
// while chosen; a press on the card or the checkbox toggles it.
class DeviceCheckboxTile : public QFrame {
  Q_OBJECT
 public:
  explicit DeviceCheckboxTile(QWidget* parent = nullptr);
  void show(const Device& device, const QString& name, bool chosen);
  bool chosen() const { return chosen_; }

 Q_SIGNALS:
  void toggled();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void paintState();
  QLabel* icon_;
  ElidedLabel* name_;
  ElidedLabel* address_;
  QToolButton* check_;
  DeviceType type_ = DeviceType::desktop;
  bool chosen_ = false;
  bool painting_ = false;
};

}  // namespace bryndle
