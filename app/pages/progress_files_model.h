#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "common/model/dto/file_dto.h"
#include "common/model/file_status.h"

namespace bryndle {

// What one row of the progress list shows of its file now.
struct ProgressRowState {
  FileStatus status = FileStatus::queue;
  double progress = 0;  // 0..1, clamped
  QString name;
  std::optional<QString> openablePath;  // a finished received file that can be opened
  bool savedToGallery = false;
  std::optional<QString> errorMessage;
  bool canRetry = false;  // a failed file of a send session
  bool canceled = false;  // waiting or under way when its session was cancelled
  // Where the row's picture comes from: a sending file's preview, or the file on disk (a
  // picture being sent, or one received and saved); neither: the type's icon.
  std::optional<QByteArray> thumbnail;
  std::optional<QString> thumbnailPath;
};

// The files of the session as the page fixed them, one row each; a row reads its live state
// through `rowState` only when the view draws it, so 20,000 files cost only the rows on screen.
class ProgressFilesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { stateRole = Qt::UserRole + 1, fileRole };

  explicit ProgressFilesModel(std::function<ProgressRowState(const FileDto&)> rowState,
                              QObject* parent = nullptr);

  void setFiles(std::vector<FileDto> files);
  const std::vector<FileDto>& files() const { return files_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  ProgressRowState rowState(int row) const;

 private:
  std::function<ProgressRowState(const FileDto&)> rowState_;
  std::vector<FileDto> files_;
};

}  // namespace bryndle
