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
#include "dialogs/dialog_dependencies.h"
#include "dialogs/favorite_dialogs.h"
#include "model/cross_file.h"
#include "pages/pickers.h"
#include "pages/selected_files_page.h"
#include "provider/network/nearby_devices_service.h"
#include "widget/scan_button.h"

class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace bryndle {

class AnimationSwitch;
class DeviceListView;
class FavoritesService;
class LocaleSettings;
class Navigator;
class NearbyDeviceListModel;
class SelectedItemsModel;
class SelectedSendingFilesNotifier;
class SendNotifier;

// The send screen's favourite callback: a device that is not a favourite opens the dialog
// that adds it; for a favourite the user is asked whether to delete it, and it is deleted
// when the answer is yes. No control of the screen calls it: the device rows offer no
// favourite button.
QCoro::Task<> favoriteCallback(FavoriteDialogDependencies dependencies, Device device);

// The screen on which the user picks what to send and to whom, and sends it.
class SendTab : public QWidget {
  Q_OBJECT
 public:
  // Sends the items to one device and finishes when that transfer has ended.
  using DeviceCallback = std::function<QCoro::Task<>(std::vector<CrossFile> items, Device device)>;

  // Any service but the locale may be missing (null): what it would show stays empty.
  struct Dependencies {
    Navigator* navigator = nullptr;
    const LocaleSettings& locale;
    const AnimationSwitch* animations = nullptr;
    // The window frame, which the top of the screen drags on some desktops.
    const plugins::DesktopPlugins& plugins;
    NearbyDevicesService* nearbyDevices = nullptr;
    FavoritesService* favorites = nullptr;
    std::shared_ptr<SelectedSendingFilesNotifier> selectedSendingFiles;
    // Sends to one device (the default device callback).
    std::shared_ptr<SendNotifier> send;
    // What the controls and the pages the screen opens use.
    ScanButton::Dependencies scan;
    PickerDependencies pickers;
    SelectedFilesPage::Dependencies selectedFiles;
  };

  explicit SendTab(Dependencies dependencies, QWidget* parent = nullptr);
  ~SendTab() override;

  // The fingerprints of the chosen devices.
  const QSet<QString>& chosen() const;
  bool pressRunning() const { return pressRunning_; }
  // Replaces the send service (tests).
  void setDeviceCallback(DeviceCallback callback) { deviceCallback_ = std::move(callback); }

 Q_SIGNALS:
  // After the last transfer of a press, once the choice was emptied.
  void pressFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void retranslate();
  void refreshItems();
  void refreshDeviceRows();
  void refreshSendButton();
  void fitItemsArea();
  void toggle(const QModelIndex& row);
  void press();
  void endPress();
  static QCoro::Task<> runPress(DialogDependencies dialogs, DeviceCallback callback,
                                std::vector<CrossFile> items, std::vector<Device> devices,
                                QPointer<SendTab> screen);

  Dependencies dependencies_;
  DeviceCallback deviceCallback_;
  bool started_ = false;
  bool pressRunning_ = false;

  QLabel* stepFiles_;
  QLabel* stepRecipients_;
  std::vector<QPushButton*> pickers_;
  QStackedWidget* itemsArea_;
  QLabel* noFilesText_;
  QLabel* filesCount_;
  QLabel* filesSize_;
  class Button* editButton_;
  QToolButton* clearButton_;
  QListView* itemsView_;
  QScrollArea* scroll_ = nullptr;
  SelectedItemsModel* itemsModel_ = nullptr;
  ScanButton* scanButton_;
  QWidget* placeholder_ = nullptr;
  QVBoxLayout* devicesLayout_;
  // The devices and the choice among them.
  NearbyDeviceListModel* devicesModel_;
  DeviceListView* devicesView_;
  QPushButton* sendButton_;
};

}  // namespace bryndle
