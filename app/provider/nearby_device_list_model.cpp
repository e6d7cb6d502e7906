/*
 * Mirrors the state of two services as list rows and tells views about it in small steps. A change
 * signal from either service arms a single-shot timer; when it fires, refresh builds a complete
 * new list with readRows, and apply turns the old rows into it by removing, inserting and
 * replacing. The chosen set is kept apart from the rows, so a new reading leaves it alone and data
 * looks it up for each row. The map behind rowOf is rebuilt near the end of apply, so during the
 * remove and insert signals it still describes the earlier list.
 */
#include "provider/nearby_device_list_model.h"

#include <QStringList>

namespace bryndle {

QString deviceChoice(const QString& key, const Device& device) {
  return device.fingerprint.isEmpty() ? key : device.fingerprint;
}

QString deviceSecondLine(const Device& device) {
  QStringList parts;
  if (device.ip && !device.ip->isEmpty()) parts << *device.ip;
  if (device.deviceModel && !device.deviceModel->isEmpty()) parts << *device.deviceModel;
  return parts.join(QStringLiteral(" \u2022 "));
}

NearbyDeviceListModel::NearbyDeviceListModel(Service<NearbyDevicesState>* nearby,
                                             Service<std::vector<FavoriteDevice>>* favorites,
                                             QObject* parent)
    : QAbstractListModel(parent), nearby_(nearby), favorites_(favorites) {
  later_.setSingleShot(true);
  connect(&later_, &QTimer::timeout, this, [this] {
    // Cleared before the read, so that a change signalled while apply runs arms the timer again
    // instead of being dropped by schedule.
    scheduled_ = false;
    refresh();
  });
  if (nearby) connect(nearby, &ServiceBase::changed, this, &NearbyDeviceListModel::schedule);
  if (favorites) connect(favorites, &ServiceBase::changed, this, &NearbyDeviceListModel::schedule);
  // This first read does not start sinceRefresh_, so the first change after construction is read
  // without waiting out an interval.
  apply(readRows());
}

int NearbyDeviceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NearbyDeviceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.name;
    case Qt::AccessibleDescriptionRole:
    case SecondLineRole:
      return row.secondLine;
    case KeyRole:
      return row.key;
    case DeviceTypeRole:
      return static_cast<int>(row.type);
    case ChosenRole:
      return chosen_.contains(row.choice);
    case SendableRole:
      return row.sendable;
    case ChoiceRole:
      return row.choice;
    default:
      return {};
  }
}

QHash<int, QByteArray> NearbyDeviceListModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names.insert(KeyRole, QByteArrayLiteral("key"));
  names.insert(SecondLineRole, QByteArrayLiteral("secondLine"));
  names.insert(DeviceTypeRole, QByteArrayLiteral("deviceType"));
  names.insert(ChosenRole, QByteArrayLiteral("chosen"));
  names.insert(SendableRole, QByteArrayLiteral("sendable"));
  names.insert(ChoiceRole, QByteArrayLiteral("choice"));
  return names;
}

int NearbyDeviceListModel::rowOf(const QString& key) const { return rowOfKey_.value(key, -1); }

QString NearbyDeviceListModel::keyAt(int row) const {
  return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].key : QString();
}

void NearbyDeviceListModel::setChosen(const QString& choice, bool chosen) {
  // Setting what is already set emits nothing. A choice without a row is stored all the same;
  // emitRowsOf then finds no row to signal.
  if (chosen_.contains(choice) == chosen) return;
  if (chosen) {
    chosen_.insert(choice);
  } else {
    chosen_.remove(choice);
  }
  emitRowsOf(choice);
}

void NearbyDeviceListModel::clearChosen() {
  // The set is emptied before the first signal, so a view that asks for ChosenRole in response
  // already gets false.
  const QSet<QString> was = std::exchange(chosen_, {});
  for (const QString& choice : was) emitRowsOf(choice);
}

void NearbyDeviceListModel::emitRowsOf(const QString& choice) {
  // A choice is a rare click; one pass over the rows costs less than an index kept per change.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].choice == choice) emitRowChanged(static_cast<int>(i));
  }
}

void NearbyDeviceListModel::emitRowChanged(int row) {
  if (row < 0) return;
  const QModelIndex at = index(row);
  Q_EMIT dataChanged(at, at);
}

void NearbyDeviceListModel::schedule() {
  // However many changes come in one turn, the list is read once, after them; a change soon
  // after the last read waits for the rest of the interval.
  if (scheduled_) return;
  scheduled_ = true;
  const qint64 waited =
      sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kRefreshInterval.count();
  // A change 30 ms after the last read waits 70 ms; one 250 ms after it gives -150, which becomes
  // 0, the next turn of the event loop.
  later_.start(std::chrono::milliseconds(std::max<qint64>(0, kRefreshInterval.count() - waited)));
}

void NearbyDeviceListModel::refresh() {
  apply(readRows());
  sinceRefresh_.start();
}

std::vector<NearbyDeviceListModel::Row> NearbyDeviceListModel::readRows() const {
  std::vector<Row> rows;
  // The QPointer turns null when the service is destroyed; the next read then empties the list.
  if (!nearby_) return rows;
  // The first favourite of a fingerprint names the device, as the favourites' lookup does.
  QHash<QString, QString> favoriteAlias;
  if (favorites_) {
    for (const FavoriteDevice& favorite : favorites_->state()) {
      if (!favoriteAlias.contains(favorite.fingerprint))
        favoriteAlias.insert(favorite.fingerprint, favorite.alias);
    }
  }
  const OrderedMap<QString, Device> all = nearby_->state().allDevices();
  rows.reserve(all.size());
  for (const auto& [key, device] : all) {
    const auto favorite = favoriteAlias.constFind(device.fingerprint);
    rows.push_back(Row{
        .key = key,
        .choice = deviceChoice(key, device),
        .name = favorite != favoriteAlias.cend() ? *favorite : device.alias,
        .secondLine = deviceSecondLine(device),
        .type = device.deviceType,
        .sendable = device.ip && !device.ip->isEmpty(),
    });
  }
  return rows;
}

// Edits rows_ in place until it equals `next`, whose keys must be unique. From A B C D to A D E,
// the backward pass finds the run B C and removes rows 1 to 2; A and D are then matched, and E is
// inserted at row 2.
void NearbyDeviceListModel::apply(std::vector<Row> next) {
  QHash<QString, int> nextRow;
  nextRow.reserve(static_cast<qsizetype>(next.size()));
  for (std::size_t i = 0; i < next.size(); ++i) nextRow.insert(next[i].key, static_cast<int>(i));

  // Rows whose key went, in runs, from the end so that the earlier positions hold.
  for (int i = rowCount() - 1; i >= 0;) {
    if (nextRow.contains(rows_[static_cast<std::size_t>(i)].key)) {
      --i;
      continue;
    }
    const int last = i;
    while (i >= 0 && !nextRow.contains(rows_[static_cast<std::size_t>(i)].key)) --i;
    // The scan stopped one row before the run, or at -1 if the run reaches the top, so i + 1 is
    // its first row. Qt takes both bounds as inclusive, whereas erase wants the position after the
    // last.
    beginRemoveRows({}, i + 1, last);
    rows_.erase(rows_.begin() + (i + 1), rows_.begin() + (last + 1));
    endRemoveRows();
  }

  // The rows that stay keep their order in the list (it only appends and removes); should
  // they ever come in another order, the list is read anew as a whole.
  int previous = -1;
  for (const Row& row : rows_) {
    // The pass above removed each row whose key is missing from nextRow, so the lookup finds an
    // entry here.
    const int at = nextRow.value(row.key);
    // For the rows A B and a new order B A the positions are 1, then 0: the fall triggers the
    // reset. Without this check the merge below, which only walks forward, would insert a key that
    // the list still holds.
    if (at < previous) {
      beginResetModel();
      rows_ = std::move(next);
      reindexFrom(0);
      endResetModel();
      return;
    }
    previous = at;
  }

  // New keys go in, in runs, where the list has them; a row that stays is compared.
  std::vector<QString> changed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < next.size();) {
    if (kept < rows_.size() && rows_[kept].key == next[i].key) {
      if (!(rows_[kept] == next[i])) {
        rows_[kept] = std::move(next[i]);
        changed.push_back(rows_[kept].key);
      }
      ++kept;
      ++i;
      continue;
    }
    // The run stops at the next key that stays, or takes all the rest when no kept row is left. It
    // holds at least one entry, because next[i] has just failed the comparison, so the range
    // announced to Qt is never empty.
    std::size_t end = i;
    while (end < next.size() && (kept >= rows_.size() || next[end].key != rows_[kept].key)) ++end;
    const int first = static_cast<int>(kept);
    beginInsertRows({}, first, first + static_cast<int>(end - i) - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(kept),
                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(i)),
                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
    endInsertRows();
    kept += end - i;
    i = end;
  }
  reindexFrom(0);
  // These signals wait for reindexFrom, since rowOf reads the map it rebuilds.
  for (const QString& key : changed) emitRowChanged(rowOf(key));
}

void NearbyDeviceListModel::reindexFrom(int row) {
  // Only a start at 0 drops old keys; a later start would leave the entries of removed rows in the
  // map.
  if (row == 0) rowOfKey_.clear();
  for (int i = row; i < rowCount(); ++i)
    rowOfKey_.insert(rows_[static_cast<std::size_t>(i)].key, i);
}

}  // namespace bryndle
