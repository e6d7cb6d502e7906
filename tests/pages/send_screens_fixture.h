#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "config/foundation/navigator.h"
#include "config/screen_dependencies.h"
#include "core/answer_channel.h"
#include "discovery/discovery_test_support.h"
#include "pages/pickers.h"
#include "pages/selected_files_page.h"
#include "pages/selected_items.h"
#include "pages/send_tab.h"
#include "provider/animation_switch.h"
#include "provider/app_context.h"
#include "provider/clipboard_paste.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/nearby_device_list_model.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/nearby_devices_service.h"
#include "provider/persistence_test_support.h"
#include "provider/selected_sending_files_notifier.h"
#include "provider/settings_service.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/pictures.h"
#include "support/screen_fixture.h"
#include "util/platform.h"
#include "widget/device_list_view.h"

// What the send screen's tests (send_tab_test.cpp) and those of its selection and pickers
// (send_selection_test.cpp) share.
namespace bryndle::test {

class NoInterfaces final : public NetworkInterfaceLister {
 public:
  QList<NetworkInterface> list() const override { return {}; }
};
class NoWifi final : public WifiAddressSource {
 public:
  std::optional<QString> wifiAddress() const override { return std::nullopt; }
};

inline Device peer(const QString& ip, const QString& alias,
                   const QString& fingerprint = QString()) {
  Device device;
  device.ip = ip;
  device.port = 53317;
  device.alias = alias;
  device.fingerprint = fingerprint;
  device.deviceModel = QStringLiteral("Linux");
  return device;
}

inline CrossFile fileItem(const QString& name, qint64 size,
                          std::optional<QString> path = std::nullopt) {
  CrossFile item;
  item.name = name;
  item.size = size;
  item.path = std::move(path);
  return item;
}

inline CrossFile messageItem(const QString& text) {
  CrossFile item;
  item.name = QStringLiteral("m.txt");
  item.fileType = FileType::text;
  item.bytes = text.toUtf8();
  item.size = item.bytes->size();
  return item;
}

// The send screen over the real selection, settings, nearby-devices and local-address
// services; the discovery workers are absent, so scans fail at once and find nothing, and
// the devices are those the test registers.
class SendScreensTest : public test::SettingsFolderFixture {
 protected:
  void SetUp() override {
    AppContext& context = *fixture.context;
    context.persistence = open();
    context.settings = std::make_unique<SettingsService>(*context.persistence);
    context.animations = std::make_unique<AnimationSwitch>(*context.settings, context.sleep);
    context.nearbyDevices =
        std::make_unique<NearbyDevicesService>(controller, discoveryLog, NearbyFavorites{});
    context.localIp = std::make_unique<LocalIpService>(
        LocalIpSources{&interfaces, &wifi, [] { return InterfaceFilter{}; }}, nullptr);
    test::drainEvents();
  }
  void TearDown() override {
    tab.clear();
    fixture.window.reset();
    fixture.context->localIp.reset();
    fixture.context->nearbyDevices.reset();
    fixture.context->animations.reset();
  }

  // The send screen alone in the window, as the page a drop opens.
  SendTab* showTab(QSize windowSize = QSize(500, 800)) {
    fixture.showRoot(windowSize);
    auto* screen = new SendTab(tabDependencies());
    tab = screen;
    fixture.navigator().push(
        std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page, screen),
        PageTransition::none);
    test::drainEvents();
    return screen;
  }
  // What the send screen names, from the services above: no favourites, and no send service
  // (the tests hand it a device callback). Its scan button and pickers take theirs as the
  // application builds them.
  SendTab::Dependencies tabDependencies() const {
    AppContext& context = *fixture.context;
    return SendTab::Dependencies{context.navigator.get(),         *context.locale,
                                 context.animations.get(),        context.plugins,
                                 context.nearbyDevices.get(),     nullptr,
                                 context.selectedSendingFiles,    nullptr,
                                 scanButtonDependencies(context), pickers(),
                                 selectedFilesDependencies()};
  }
  // The selection page names the navigator, the texts, the selection and the plug-ins that
  // open files.
  SelectedFilesPage::Dependencies selectedFilesDependencies() const {
    AppContext& context = *fixture.context;
    return SelectedFilesPage::Dependencies{context.navigator.get(), *context.locale,
                                           context.selectedSendingFiles, context.plugins};
  }
  // The pickers as the send screen's buttons run them.
  PickerDependencies pickers() const { return pickerDependencies(*fixture.context); }
  void setLocalIps(std::vector<QString> ips) {
    fixture.context->localIp->setState(NetworkState{std::move(ips), true});
  }
  void addDevices(const std::vector<Device>& devices) {
    NearbyDevicesState state = fixture.context->nearbyDevices->state();
    auto found = state.devices;
    for (const Device& device : devices)
      found.insertOrAssign(device.ip.value_or(device.alias), device);
    fixture.context->nearbyDevices->setState(state.copyWith({.devices = found}));
    listCaughtUp();
  }
  // Until the device list shows the devices of the state.
  void listCaughtUp() const {
    auto* model =
        deviceList() ? qobject_cast<NearbyDeviceListModel*>(deviceList()->model()) : nullptr;
    if (model) test::processEventsUntil([&] { return !model->refreshPending(); }, 5000);
    test::drainEvents();
  }
  void select(std::vector<CrossFile> items) {
    fixture.context->selectedSendingFiles->setState(std::move(items));
  }
  DeviceListView* deviceList() const {
    return tab->findChild<DeviceListView*>(QStringLiteral("deviceList"));
  }
  // The rows of the device list, in its order.
  QList<QModelIndex> tiles() const {
    QList<QModelIndex> shown;
    DeviceListView* list = deviceList();
    if (!list || !list->isVisible()) return shown;
    for (int row = 0; row < list->model()->rowCount(); ++row) shown << list->model()->index(row, 0);
    return shown;
  }
  QModelIndex tileOf(const QString& alias) const {
    for (const QModelIndex& tile : tiles()) {
      if (tile.data().toString() == alias) return tile;
    }
    return {};
  }
  static bool isChosen(const QModelIndex& tile) {
    return tile.data(NearbyDeviceListModel::ChosenRole).toBool();
  }
  // A press on the middle of the device's card.
  void clickTile(const QString& alias) const {
    const QModelIndex tile = tileOf(alias);
    ASSERT_TRUE(tile.isValid()) << alias.toStdString();
    QTest::mouseClick(deviceList()->viewport(), Qt::LeftButton, {},
                      deviceList()->visualRect(tile).center());
  }
  const std::vector<CrossFile>& selection() const {
    return fixture.context->selectedSendingFiles->state();
  }
  QPushButton* sendButton() const {
    return tab->findChild<QPushButton*>(QStringLiteral("sendButton"));
  }

  test::ScreenFixture fixture;
  IsolateController controller{SyncState{}};
  DiscoveryLogger discoveryLog;
  NoInterfaces interfaces;
  NoWifi wifi;
  QPointer<SendTab> tab;
};

}  // namespace bryndle::test
