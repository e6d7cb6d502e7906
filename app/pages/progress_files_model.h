#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/model/file_status.h"
#include "common/model/file_type.h"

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

// What a row keeps of its file: the strings are the session's own (shared, not copied), so a
// row costs a few pointers rather than a whole FileDto.
struct ProgressFile {
  QString id;
  QString fileName;
  std::int64_t size = 0;
  FileType fileType = FileType::other;
};

// The files of the session as the page fixed them, one row each; a row reads its live state
// through `rowState` only when the view draws it, so 20,000 files cost only the rows on screen.
class ProgressFilesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { stateRole = Qt::UserRole + 1, fileRole };

  explicit ProgressFilesModel(std::function<ProgressRowState(const ProgressFile&)> rowState,
                              QObject* parent = nullptr);

  void setFiles(std::vector<ProgressFile> files);
  const std::vector<ProgressFile>& files() const { return files_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  ProgressRowState rowState(int row) const;

 private:
  std::function<ProgressRowState(const ProgressFile&)> rowState_;
  std::vector<ProgressFile> files_;
};

}  // namespace bryndle
