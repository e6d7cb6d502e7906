/*
 * Checks how a list model turns the state of two services, nearby devices and favourites, into
 * rows, and above all how few signals it sends. A state change only marks the model for a refresh;
 * the read happens in a later turn of the event loop and no more often than its interval allows.
 * The tests therefore set state, let the model settle and then compare row counts, data and
 * counted signals. Choices are different: they are kept by fingerprint in the model itself and
 * change its rows directly.
 */
#include "provider/nearby_device_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "support/event_loop.h"

namespace bryndle {
namespace {

Device listedDevice(int n) {
  Device device;
  device.ip = QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250 + 1);
  device.port = 53317;
  device.alias = QStringLiteral("Device %1").arg(n);
  device.fingerprint = QStringLiteral("fp-%1").arg(n);
  device.deviceModel = QStringLiteral("Linux");
  return device;
}

// Keyed by address in order of insertion, so device n stands in row n.
OrderedMap<QString, Device> devicesUpTo(int count) {
  OrderedMap<QString, Device> devices;
  for (int n = 0; n < count; ++n) {
    const Device device = listedDevice(n);
    devices.insertOrAssign(*device.ip, device);
  }
  return devices;
}

// Every signal a view would act on, counted.
struct RowSignals {
  // Counting starts here, so a test makes this after its set-up has settled.
  explicit RowSignals(QAbstractItemModel& model)
      : inserted(&model, &QAbstractItemModel::rowsInserted),
        removed(&model, &QAbstractItemModel::rowsRemoved),
        changed(&model, &QAbstractItemModel::dataChanged),
        reset(&model, &QAbstractItemModel::modelReset),
        layout(&model, &QAbstractItemModel::layoutChanged) {}
  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy changed;
  QSignalSpy reset;
  QSignalSpy layout;
};

// A bounded count of event-loop turns until the condition holds; -1 if it never did.
int turnsUntil(const std::function<bool()>& done, int limit = 50) {
  for (int turn = 0; turn <= limit; ++turn) {
    if (done()) return turn;
    QCoreApplication::processEvents();
  }
  return -1;
}

class NearbyDeviceListModelTest : public ::testing::Test {
 protected:
  void setDevices(const OrderedMap<QString, Device>& devices) {
    // Replaces only the local devices; other parts of the state, such as signaling devices, stay.
    nearby.setState(nearby.state().copyWith({.devices = devices}));
  }
  // Lets the model read the services.
  void settle() {
    ASSERT_TRUE(test::processEventsUntil([&] { return !model.refreshPending(); }, 5000));
  }
  // Until a change would be read on the next turn again.
  void quiet() { QTest::qWait(NearbyDeviceListModel::kRefreshInterval.count() + 20); }

  // The model keeps pointers to both services. It is declared last, so it is destroyed before
  // them.
  Service<NearbyDevicesState> nearby{NearbyDevicesState{}};
  Service<std::vector<FavoriteDevice>> favorites{std::vector<FavoriteDevice>{}};
  NearbyDeviceListModel model{&nearby, &favorites};
};

TEST_F(NearbyDeviceListModelTest, AThousandDevicesAtOnceComeInOneRunOfRowsOnTheNextTurn) {
  // All in one state, and one registration after the other in one turn: the model reads the
  // list once, after them, and inserts one run of rows.
  for (const bool oneByOne : {false, true}) {
    SCOPED_TRACE(oneByOne);
    // The second pass starts from an empty list again, after the first left a thousand rows.
    setDevices({});
    settle();
    ASSERT_EQ(model.rowCount(), 0);
    quiet();
    RowSignals seen(model);
    if (oneByOne) {
      OrderedMap<QString, Device> devices;
      for (int n = 0; n < 1000; ++n) {
        const Device device = listedDevice(n);
        devices.insertOrAssign(*device.ip, device);
        // A thousand states in a row with no event processed between them, so they all fall into
        // one turn.
        setDevices(devices);
      }
    } else {
      setDevices(devicesUpTo(1000));
    }
    // Exactly 1: with 0 the model would have read inside setState(), with more it would have
    // waited although the interval was over.
    EXPECT_EQ(turnsUntil([&] { return model.rowCount() == 1000; }), 1);
    EXPECT_EQ(seen.inserted.count(), 1);
    EXPECT_EQ(seen.changed.count() + seen.reset.count() + seen.removed.count(), 0);
    EXPECT_EQ(model.index(999).data().toString(), QStringLiteral("Device 999"));
    EXPECT_EQ(model.rowOf(QStringLiteral("10.0.3.250")), 999);
  }
}

// Devices that keep coming, each in a turn of its own: the list is read at most once per
// interval, not once per device, and in the end holds them all.
TEST_F(NearbyDeviceListModelTest, AFloodIsReadOncePerIntervalNotOncePerDevice) {
  RowSignals seen(model);
  QElapsedTimer flood;
  flood.start();
  OrderedMap<QString, Device> devices;
  for (int n = 0; n < 1000; ++n) {
    const Device device = listedDevice(n);
    devices.insertOrAssign(*device.ip, device);
    setDevices(devices);
    QCoreApplication::processEvents();
    // Ten short pauses, about 200 ms in all, so that the flood lasts a while on a fast machine
    // too.
    if (n % 100 == 0) QTest::qWait(20);
  }
  settle();
  // Full intervals only. The two extra reads allowed below are for the one at the start and the
  // one in the unfinished interval at the end, so three full intervals allow five.
  const qint64 intervals = flood.elapsed() / NearbyDeviceListModel::kRefreshInterval.count();
  EXPECT_EQ(model.rowCount(), 1000);
  // At least two, so the model also shows devices while they come and does not wait for the end.
  EXPECT_GE(seen.inserted.count(), 2);
  EXPECT_LE(seen.inserted.count(), intervals + 2);
}

// The cases build on each other and their order counts. Removing row 300 moves Device 301 into it
// and leaves 999 rows, so the device added next lands in row 999 and the total is 1000 again. A
// row of -1 means that no signal may come at all.
TEST_F(NearbyDeviceListModelTest, AChangeTouchesOnlyTheRowsItChanges) {
  setDevices(devicesUpTo(1000));
  settle();
  ASSERT_EQ(model.rowCount(), 1000);
  struct Case {
    const char* what;
    std::function<void()> change;
    int inserted, removed, changed;
    // The one row that changed, came or went, and what it shows then.
    int row;
    QString shows;
  };
  const Case cases[] = {
      {"the same list again", [&] { setDevices(nearby.state().devices); }, 0, 0, 0, -1, {}},
      {"one device's alias",
       [&] {
         auto devices = nearby.state().devices;
         // Works on a copy of the state, which counts as a change only when it is set.
         devices.find(QStringLiteral("10.0.2.1"))->alias = QStringLiteral("Renamed");
         setDevices(devices);
       },
       0, 0, 1, 500, QStringLiteral("Renamed")},
      {"a favourite of one device, shown under its own alias",
       [&] {
         // Matched by fingerprint: fp-7 is the device in row 7, and the favourite's alias replaces
         // its own on screen.
         favorites.setState({FavoriteDevice::fromValues(QStringLiteral("fp-7"), QStringLiteral("x"),
                                                        53317, QStringLiteral("Mine"))});
       },
       0, 0, 1, 7, QStringLiteral("Mine")},
      {"a fact the row does not show",
       [&] {
         auto devices = nearby.state().devices;
         // The device differs from before but its row looks the same, so the model must compare
         // what is shown, not the whole device.
         devices.find(QStringLiteral("10.0.0.4"))->version = QStringLiteral("2.1");
         setDevices(devices);
       },
       0,
       0,
       0,
       -1,
       {}},
      {"one device gone",
       [&] {
         auto devices = nearby.state().devices;
         devices.erase(QStringLiteral("10.0.1.51"));
         setDevices(devices);
       },
       0, 1, 0, 300, QStringLiteral("Device 301")},
      {"one device more",
       [&] {
         auto devices = nearby.state().devices;
         Device device = listedDevice(5000);
         devices.insertOrAssign(*device.ip, device);
         setDevices(devices);
       },
       1, 0, 0, 999, QStringLiteral("Device 5000")},
      {"one device chosen", [&] { model.setChosen(QStringLiteral("fp-2"), true); }, 0, 0, 1, 2,
       QStringLiteral("Device 2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowSignals seen(model);
    c.change();
    settle();
    EXPECT_EQ(seen.inserted.count(), c.inserted);
    EXPECT_EQ(seen.removed.count(), c.removed);
    EXPECT_EQ(seen.changed.count(), c.changed);
    EXPECT_EQ(seen.reset.count() + seen.layout.count(), 0);
    for (QSignalSpy* spy : {&seen.inserted, &seen.removed, &seen.changed}) {
      for (const QList<QVariant>& signal : *spy) {
        // The signals carry rows differently: inserted and removed have the parent first and then
        // two row numbers, while dataChanged has two model indexes. First and last must both be
        // the one expected row, so a signal with a wider range fails.
        const bool rows = spy != &seen.changed;
        const int first = rows ? signal.at(1).toInt() : signal.at(0).toModelIndex().row();
        const int last = rows ? signal.at(2).toInt() : signal.at(1).toModelIndex().row();
        EXPECT_EQ(first, c.row);
        EXPECT_EQ(last, c.row);
      }
    }
    if (c.row >= 0) {
      EXPECT_EQ(model.index(c.row).data().toString(), c.shows);
    }
  }
  EXPECT_EQ(model.rowCount(), 1000);
  EXPECT_TRUE(model.index(2).data(NearbyDeviceListModel::ChosenRole).toBool());
}

// Local devices come first, then those known through signaling. The second line joins address and
// model with a bullet and drops what is missing: both for the first, only the address for the
// second, only the model for the third. A device without an address is keyed by its fingerprint
// and cannot be sent to.
TEST_F(NearbyDeviceListModelTest, RowsFollowTheListsOrderAndShowWhatTheyHave) {
  Device local = listedDevice(1);
  Device bare = listedDevice(2);
  bare.deviceModel = std::nullopt;
  Device remote = listedDevice(3);
  remote.ip = std::nullopt;
  remote.signalingId = QStringLiteral("sig-3");
  // Markup in a model name has to come through unchanged as plain data.
  remote.deviceModel = QStringLiteral("Pixel <b>8</b>");
  OrderedMap<QString, Device> devices;
  devices.insertOrAssign(*local.ip, local);
  devices.insertOrAssign(*bare.ip, bare);
  OrderedMap<QString, OrderedSet<Device>> signaling;
  signaling.insertOrAssign(remote.fingerprint, OrderedSet<Device>{remote});
  nearby.setState(nearby.state().copyWith({.devices = devices, .signalingDevices = signaling}));
  settle();
  ASSERT_EQ(model.rowCount(), 3);
  struct Expected {
    QString key, name, secondLine;
    bool sendable;
  };
  const Expected expected[] = {
      {*local.ip, local.alias, *local.ip + QStringLiteral(" \u2022 Linux"), true},
      {*bare.ip, bare.alias, *bare.ip, true},
      {remote.fingerprint, remote.alias, QStringLiteral("Pixel <b>8</b>"), false},
  };
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QModelIndex index = model.index(row);
    EXPECT_EQ(index.data(NearbyDeviceListModel::KeyRole).toString(), expected[row].key);
    EXPECT_EQ(index.data().toString(), expected[row].name);
    EXPECT_EQ(index.data(NearbyDeviceListModel::SecondLineRole).toString(),
              expected[row].secondLine);
    EXPECT_EQ(index.data(NearbyDeviceListModel::SendableRole).toBool(), expected[row].sendable);
  }

  // A choice is the device's fingerprint and survives its row: a device that comes back is
  // still chosen, until cleared.
  model.setChosen(bare.fingerprint, true);
  // The row goes but the choice was stored by fingerprint, not in the row, so it is found again
  // when the device returns.
  devices.erase(*bare.ip);
  setDevices(devices);
  settle();
  EXPECT_EQ(model.rowOf(*bare.ip), -1);
  EXPECT_TRUE(model.chosen().contains(bare.fingerprint));
  devices.insertOrAssign(*bare.ip, bare);
  setDevices(devices);
  settle();
  EXPECT_TRUE(model.index(model.rowOf(*bare.ip)).data(NearbyDeviceListModel::ChosenRole).toBool());
  EXPECT_EQ(model.index(model.rowOf(*bare.ip)).data(NearbyDeviceListModel::ChoiceRole),
            bare.fingerprint);
  RowSignals seen(model);
  model.clearChosen();
  EXPECT_TRUE(model.chosen().isEmpty());
  // One row showed the choice, so one signal comes, and at once: a choice needs no refresh.
  EXPECT_EQ(seen.changed.count(), 1);
}

// A chosen device heard again at another address (a new lease, a second interface) is still
// chosen there, and every row of its fingerprint shows it; another device at its old address
// is not chosen.
TEST_F(NearbyDeviceListModelTest, AChoiceFollowsTheDevicesFingerprintNotItsAddress) {
  const Device first = listedDevice(1);
  const Device other = listedDevice(2);
  OrderedMap<QString, Device> devices;
  devices.insertOrAssign(*first.ip, first);
  devices.insertOrAssign(*other.ip, other);
  setDevices(devices);
  settle();
  model.setChosen(first.fingerprint, true);

  Device moved = first;
  moved.ip = QStringLiteral("10.9.9.9");
  Device stranger = other;
  stranger.ip = first.ip;
  stranger.fingerprint = QStringLiteral("fp-stranger");
  OrderedMap<QString, Device> after;
  after.insertOrAssign(*stranger.ip, stranger);
  after.insertOrAssign(*other.ip, other);
  after.insertOrAssign(*moved.ip, moved);
  setDevices(after);
  settle();
  // Looks the row up each time, because rows move when the devices are set anew.
  auto chosenAt = [&](const QString& ip) {
    return model.index(model.rowOf(ip)).data(NearbyDeviceListModel::ChosenRole).toBool();
  };
  EXPECT_FALSE(chosenAt(*first.ip));
  EXPECT_FALSE(chosenAt(*other.ip));
  EXPECT_TRUE(chosenAt(*moved.ip));

  // The same device at two addresses: both rows show the one choice and change with it.
  after.insertOrAssign(*first.ip, first);
  // The chosen device takes back its first address from the stranger and keeps the new one too, so
  // two rows now carry the same fingerprint.
  setDevices(after);
  settle();
  EXPECT_TRUE(chosenAt(*first.ip));
  RowSignals seen(model);
  model.setChosen(first.fingerprint, false);
  // One signal for each of the two rows that showed the choice.
  EXPECT_EQ(seen.changed.count(), 2);
  EXPECT_FALSE(chosenAt(*first.ip));
  EXPECT_FALSE(chosenAt(*moved.ip));

  // Devices that reported no fingerprint are each a choice of their own, by their key.
  Device anonymous = listedDevice(7);
  anonymous.fingerprint.clear();
  Device alsoAnonymous = listedDevice(8);
  alsoAnonymous.fingerprint.clear();
  after.insertOrAssign(*anonymous.ip, anonymous);
  after.insertOrAssign(*alsoAnonymous.ip, alsoAnonymous);
  setDevices(after);
  settle();
  EXPECT_EQ(deviceChoice(*anonymous.ip, anonymous), *anonymous.ip);
  EXPECT_EQ(deviceChoice(*first.ip, first), first.fingerprint);
  model.setChosen(*anonymous.ip, true);
  EXPECT_TRUE(chosenAt(*anonymous.ip));
  EXPECT_FALSE(chosenAt(*alsoAnonymous.ip));
}

}  // namespace
}  // namespace bryndle
