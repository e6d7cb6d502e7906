#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>

#include <vector>

#include "common/model/device.h"
#include "core/service.h"
#include "model/favorite_device.h"
#include "model/nearby_devices_state.h"

namespace bryndle {

// The devices of the send screen as a list: one row per entry of
// `NearbyDevicesState::allDevices`, in its order, under the favourite's alias for a
// favourite (matched by fingerprint). It also keeps which devices the user chose, by their
// fingerprint (`deviceChoice`), so that a device stays chosen when it is heard at another
// address; a choice that is not listed at the moment stays chosen.
//
// A change of either service is read on the next turn of the event loop, however many
// changes came in between, and turns into the row changes it needs: rows inserted or
// removed in runs, and a dataChanged for each row whose shown values changed. Nothing else is
// touched, so a view paints and lays out only what changed, also with thousands of devices.
// While changes keep coming (a flood of announcements), the list is read at most once per
// kRefreshInterval, so that the screen's work stays bounded however fast devices arrive.
class NearbyDeviceListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    // Qt::DisplayRole: the shown name.
    KeyRole = Qt::UserRole + 1,  // QString: the key of the device list
    SecondLineRole,              // QString: "address • model", or what of them is known
    DeviceTypeRole,              // int: the DeviceType
    ChosenRole,                  // bool
    SendableRole,                // bool: has an address to send to over HTTP
    ChoiceRole,                  // QString: what choosing the row chooses (deviceChoice)
  };

  // Either service may be absent; the model then lists nothing of it.
  NearbyDeviceListModel(Service<NearbyDevicesState>* nearby,
                        Service<std::vector<FavoriteDevice>>* favorites, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The row of the key, or -1.
  int rowOf(const QString& key) const;
  QString keyAt(int row) const;

  // The choices (deviceChoice) of the chosen devices; every row of one shows chosen.
  const QSet<QString>& chosen() const { return chosen_; }
  void setChosen(const QString& choice, bool chosen);
  void clearChosen();

  static constexpr std::chrono::milliseconds kRefreshInterval{100};

  // Reads the services now instead of later.
  void refresh();
  // A change has come that the rows do not show yet.
  bool refreshPending() const { return scheduled_; }

 private:
  struct Row {
    QString key;
    QString choice;
    QString name;
    QString secondLine;
    DeviceType type = DeviceType::desktop;
    bool sendable = false;
    bool operator==(const Row&) const = default;
  };

  void schedule();
  std::vector<Row> readRows() const;
  void apply(std::vector<Row> next);
  void reindexFrom(int row);
  void emitRowChanged(int row);
  void emitRowsOf(const QString& choice);

  QPointer<Service<NearbyDevicesState>> nearby_;
  QPointer<Service<std::vector<FavoriteDevice>>> favorites_;
  std::vector<Row> rows_;
  QHash<QString, int> rowOfKey_;
  QSet<QString> chosen_;
  bool scheduled_ = false;
  QTimer later_;
  // Since the last read that a change asked for; not started until then.
  QElapsedTimer sinceRefresh_;
};

// What choosing a device on the send screen holds on to: its fingerprint, or, for a device
// that reported none, its key in the device list, so that such devices are not one choice.
QString deviceChoice(const QString& key, const Device& device);

// The second line of a device row: its address and its model, joined by " • ", or the one
// that is known (a device a signalling server lists has no address).
QString deviceSecondLine(const Device& device);

}  // namespace bryndle
