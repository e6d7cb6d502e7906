#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "common/model/dto/file_dto.h"
#include "config/foundation/screen_route.h"

class QLabel;
class QTableView;
class QToolButton;

namespace bryndle {

class LocaleSettings;
class Navigator;
class SelectedReceivingFilesNotifier;
class ServerService;
namespace plugins {
class FileDialogsPlugin;
}

// The offered files of a waiting request with the receive selection: one row per file, its
// tick (chosen or skipped), the name it is saved under, its state and size, and an edit cell.
// A list of thousands of files costs only the rows on screen.
class ReceiveOptionsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The row reads icon, name over status, edit button, check box. The status column is not
  // shown (the name cell draws the line under the name) but keeps the text for lookups.
  enum Column { nameColumn, statusColumn, editColumn, checkColumn, columnCount_ };
  enum Role { statusTextRole = Qt::UserRole + 1, statusColorRole };

  ReceiveOptionsModel(std::vector<FileDto> files, SelectedReceivingFilesNotifier& selection,
                      const class LocaleSettings& texts, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const std::vector<FileDto>& files() const { return files_; }
  // "Unchanged", "Renamed" or "Skipped", " - " and the size.
  QString statusLine(int row) const;

 private:
  std::vector<FileDto> files_;
  SelectedReceivingFilesNotifier& selection_;
  const LocaleSettings& texts_;
};

// Where the files of one waiting request go and which of them are taken under which names.
// Changes no setting: it edits the waiting session and the receive selection. Blank once
// the server holds no session of its id.
class ReceiveOptionsPage : public QWidget {
  Q_OBJECT
 public:
  // What the page reads and edits; the locale and the receive selection are required.
  struct Dependencies {
    const LocaleSettings* locale = nullptr;
    SelectedReceivingFilesNotifier* selection = nullptr;
    // Null: the page is blank.
    ServerService* server = nullptr;
    // Null: no dialogs open from the page.
    Navigator* navigator = nullptr;
    // Null: no folder can be chosen.
    plugins::FileDialogsPlugin* fileDialogs = nullptr;
  };

  ReceiveOptionsPage(Dependencies dependencies, QString sessionId, QWidget* parent = nullptr);

  static std::unique_ptr<ScreenRoute> route(Dependencies dependencies, const QString& sessionId);

  ReceiveOptionsModel* model() const { return model_; }
  // Opens the name dialog for the file in that row, when it is chosen.
  void editName(int row);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool sessionIsMine() const;
  void rebuild();
  void chooseDestination();
  void openQuickActions();

  Dependencies dependencies_;
  QString sessionId_;
  QWidget* body_;
  class PageBar* bar_;
  QLabel* destinationTitle_;
  QLabel* destination_;
  // Only where the platform has a gallery.
  QLabel* galleryTitle_ = nullptr;
  class CustomDropdownButton* gallery_ = nullptr;
  QLabel* galleryNote_ = nullptr;
  QLabel* filesTitle_;
  QToolButton* quickActions_;
  QToolButton* undo_;
  QTableView* table_;
  ReceiveOptionsModel* model_ = nullptr;
};

}  // namespace bryndle
