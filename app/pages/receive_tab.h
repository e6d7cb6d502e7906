#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

#include "dialogs/dialog_frames.h"
#include "model/receive_history_entry.h"
#include "widget/icons.h"

namespace bryndle {

class LocalIpService;
class LocaleSettings;
class Navigator;
class ReceiveHistoryService;
class ServerService;
class SettingsService;
namespace plugins {
class UrlLauncherPlugin;
}

// The history row's name: up to 20 characters in full; a longer one whose base (before its
// last ".") has more than 15 characters shows 15 of them, "..." and the extension. Counted in
// characters as the user sees them, so a cut never splits a surrogate pair or an accent.
QString historyDisplayName(const QString& fileName);

// The icon and colour of a history row, by the extension of the file name.
struct HistoryFileLook {
  MaterialIcon icon;
  QColor color;
};
HistoryFileLook historyFileLook(const QString& fileName);

// The receive history as a list model: one row per entry, newest first, following the
// history service. Roles beyond display: the entry itself.
class ReceiveHistoryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { entryRole = Qt::UserRole + 1, sizeTextRole };
  explicit ReceiveHistoryModel(QObject* parent = nullptr);

  void setEntries(std::vector<ReceiveHistoryEntry> entries);
  const ReceiveHistoryEntry& entryAt(int row) const {
    return entries_.at(static_cast<std::size_t>(row));
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::vector<ReceiveHistoryEntry> entries_;
};

// Paints a history row (coloured square, name, size, information button) and reports a
// press on the button.
class ReceiveHistoryDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kRowHeight = 72;
  static QRect infoButtonRect(const QRect& row);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 Q_SIGNALS:
  void infoPressed(int row);
};

// The "File Options" dialog of one history entry.
class FileOptionsDialog : public AlertDialog {
  Q_OBJECT
 public:
  FileOptionsDialog(const LocaleSettings& texts, ReceiveHistoryEntry entry,
                    QWidget* parent = nullptr);

 Q_SIGNALS:
  void closePressed();
  void openPressed();
};

// The screen behind "Receive Files": this device's name, address and port with help on
// connecting devices, and the receive history, from which a received file opens.
class ReceiveTab : public QWidget {
  Q_OBJECT
 public:
  // What the screen reads and opens; only the locale is required. A service left out shows
  // as absent (no server: offline, no history: empty).
  struct Dependencies {
    const LocaleSettings* locale = nullptr;
    SettingsService* settings = nullptr;
    ServerService* server = nullptr;
    LocalIpService* localIp = nullptr;
    ReceiveHistoryService* receiveHistory = nullptr;
    // Null: no "File Options".
    Navigator* navigator = nullptr;
    // Opens received files; null: the system opens them.
    plugins::UrlLauncherPlugin* urlLauncher = nullptr;
    // Tells the user that no program took the file at `path`.
    std::function<void(QString path)> showCannotOpen{};
  };

  explicit ReceiveTab(Dependencies dependencies, QWidget* parent = nullptr);

  // Opens "File Options" for the history row.
  void showFileOptions(int row);
  // Opens the entry's file, or tells the user it is gone.
  void openEntry(const ReceiveHistoryEntry& entry);
  ReceiveHistoryModel* historyModel() const { return model_; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshTexts();
  void refreshDeviceCard();
  void refreshHistory();

  Dependencies dependencies_;
  QLabel* deviceTitle_;
  QLabel* historyTitle_;
  QLabel* howTo_;
  QLabel* option1_;
  QLabel* option2_;
  QLabel* important_;
  QLabel* nameLabel_;
  QLabel* ipLabel_;
  QLabel* portLabel_;
  QLabel* nameValue_ = nullptr;  // an ElidedLabel
  QLabel* ipValue_ = nullptr;
  QLabel* portValue_ = nullptr;
  IconLabel* deviceIcon_;
  QWidget* empty_;
  QLabel* emptyText_;
  QListView* list_;
  ReceiveHistoryModel* model_;
  // The background picture drawn at the last size, drawn again only when the size changes.
  QPixmap background_;
};

}  // namespace bryndle
