#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/model/device.h"
#include "model/cross_file.h"
#include "provider/network/nearby_devices_service.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QMenu;

namespace bryndle {

struct AppContext;
class AnimationSwitch;
class ElidedLabel;
class SelectedItemsModel;

// The scans read the port, the encryption switch and the local addresses when they run.
ScanSettings scanSettingsOf(AppContext& context);

// The scan button of the send screen: it spins while a scan runs (and animations are on),
// is orange while animations are off and an address is being scanned, and is a plain button
// with up to three local addresses, a menu of the addresses with more.
class ScanButton : public QToolButton {
  Q_OBJECT
 public:
  explicit ScanButton(AppContext& context, QWidget* parent = nullptr);

  bool spinning() const { return spinning_; }
  bool usesMenu() const { return usesMenu_; }
  QColor iconColour() const { return colour_; }
  QMenu* addressMenu() const { return menu_; }
  // One frame of the spin.
  void advance();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void pressed();

  AppContext& context_;
  QMenu* menu_ = nullptr;
  bool spinning_ = false;
  bool usesMenu_ = false;
  QColor colour_;
  double angle_ = 0;
  QTimer* frames_;
};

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

// The send screen's favourite callback: a device that is not a favourite opens the dialog
// that adds it; for a favourite the user is asked whether to delete it, and it is deleted
// when the answer is yes. No control of the screen calls it: the device rows offer no
// favourite button.
QCoro::Task<> favoriteCallback(AppContext& context, Device device);

// The screen on which the user picks what to send and to whom, and sends it.
class SendTab : public QWidget {
  Q_OBJECT
 public:
  // Sends the items to one device and finishes when that transfer has ended.
  using DeviceCallback = std::function<QCoro::Task<>(std::vector<CrossFile> items, Device device)>;

  explicit SendTab(AppContext& context, QWidget* parent = nullptr);
  ~SendTab() override;

  // The keys (of the device list) of the chosen devices.
  const QSet<QString>& chosen() const { return chosen_; }
  bool pressRunning() const { return pressRunning_; }
  // Replaces the send service (tests).
  void setDeviceCallback(DeviceCallback callback) { deviceCallback_ = std::move(callback); }

 Q_SIGNALS:
  // After the last transfer of a press, once the choice was emptied.
  void pressFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void refreshItems();
  void refreshDevices();
  void refreshSendButton();
  void toggle(const QString& key);
  void press();
  void endPress();
  static QCoro::Task<> runPress(AppContext& context, DeviceCallback callback, std::vector<CrossFile> items,
                                std::vector<Device> devices, QPointer<SendTab> screen);

  AppContext& context_;
  DeviceCallback deviceCallback_;
  QSet<QString> chosen_;
  bool started_ = false;
  bool pressRunning_ = false;

  QLabel* stepFiles_;
  QLabel* stepRecipients_;
  std::vector<QPushButton*> pickers_;
  QStackedWidget* itemsArea_;
  QLabel* noFilesText_;
  QLabel* filesCount_;
  QLabel* filesSize_;
  QPushButton* editButton_;
  QToolButton* clearButton_;
  QListView* itemsView_;
  SelectedItemsModel* itemsModel_ = nullptr;
  ScanButton* scanButton_;
  QWidget* placeholder_ = nullptr;
  QVBoxLayout* devicesLayout_;
  QHash<QString, DeviceCheckboxTile*> tiles_;
  QPushButton* sendButton_;
};

}  // namespace bryndle
