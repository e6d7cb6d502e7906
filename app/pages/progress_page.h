#pragma once

#include <QAbstractListModel>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/model/dto/file_dto.h"
#include "common/model/file_status.h"
#include "common/model/session_status.h"
#include "config/foundation/screen_route.h"
#include "core/ordered_map.h"
#include "model/receive_session_state.h"
#include "model/send_session_state.h"

class QGraphicsOpacityEffect;
class QLabel;
class QListView;
class QPushButton;
class QVariantAnimation;

namespace bryndle {

struct AppContext;
class CustomProgressBar;
class PageBar;
class ThumbnailCache;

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
  // Every row may have changed: the view repaints what it shows.
  void refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  ProgressRowState rowState(int row) const;

 private:
  std::function<ProgressRowState(const FileDto&)> rowState_;
  std::vector<FileDto> files_;
};

// Speed in bytes per second, only once 512000 bytes moved and time has passed:
// current × 1000 / elapsed ms, elapsed running to the end time or, before it, to now.
std::optional<std::int64_t> transferSpeed(std::int64_t currentBytes, std::optional<std::int64_t> startTime,
                                          std::optional<std::int64_t> endTime, std::int64_t now);

// The remaining time of the bottom card: recomputed from the speed at most once a second
// (the first time at once), however often the page redraws; kept while there is no speed.
class RemainingTime {
 public:
  void update(std::optional<std::int64_t> speed, std::int64_t remainingBytes, std::int64_t now);
  // "m:ss", or nothing before the first computation.
  const std::optional<QString>& text() const { return text_; }

 private:
  std::int64_t lastMs_ = 0;
  std::optional<QString> text_;
};

// Follows one transfer, receiving or sending: a row per file and a card with the overall
// state, the totals and the buttons to cancel or finish. Leaving it closes or cancels its
// session (asking first while files move). Tied to its session id: another session never
// takes its place.
class ProgressPage : public QWidget {
  Q_OBJECT
 public:
  // The shortest time between two redraws, however often progress is reported.
  static constexpr int kRedrawIntervalMs = 100;

  ProgressPage(AppContext& context, QString sessionId, bool showAppBar, bool closeSessionOnLeave,
               std::function<std::int64_t()> now = {}, QWidget* parent = nullptr);
  ~ProgressPage() override;

  static std::unique_ptr<ScreenRoute> route(AppContext& context, const QString& sessionId,
                                            bool showAppBar, bool closeSessionOnLeave);

  // Leaves as the main button does (closing) or as Esc does (closing when the page closes
  // its session on leave).
  void leave(bool closing);
  // One tick of the auto-finish timer.
  void autoFinishTick();
  // One tick of the wake timer: the screen may sleep again once nothing moves any more.
  void wakeTick();
  // Redraws at once instead of at the next interval.
  void redrawNow();

  int redrawCount() const { return redraws_; }
  // How many rows the totals have read so far: after the first fill, only the changed ones.
  int rowsReadForTotals() const { return rowsRead_; }
  // Where the total bar is going (it animates there).
  double totalProgressTarget() const { return totalTarget_; }
  bool wakeTimerRunning() const { return wakeTimer_.isActive(); }
  ProgressFilesModel* model() const { return model_; }
  const QString& sessionId() const { return sessionId_; }

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct SessionView {
    bool receiving = false;
    SessionStatus status = SessionStatus::waiting;
    std::optional<std::int64_t> startTime;
    std::optional<std::int64_t> endTime;
    QString destination;
    std::optional<QString> errorMessage;
  };
  std::optional<SessionView> sessionView() const;
  ProgressRowState rowStateOf(const FileDto& file) const;
  void scheduleRedraw();
  void redraw();
  void fillOnce(bool receiving);
  bool allDone();
  // Brings the running totals up to date with what changed since the last look: only the
  // rows whose progress was reported or whose block of the session's files changed are read
  // again, so a redraw costs the same for 10 files as for 20,000.
  void updateTotals();
  void markRowChanged(int row);
  void endSession(SessionStatus status);
  void returnToFirst();
  void openRow(const QModelIndex& index, QPoint at);
  void animateTotalTo(double target);
  void showDetails(bool shown);
  // The cancel sheet while files move; ends the session only on its "Cancel".
  QCoro::Task<> askToCancel();

  AppContext& context_;
  QString sessionId_;
  bool showAppBar_;
  bool closeSessionOnLeave_;
  std::function<std::int64_t()> now_;
  QPointer<ScreenRoute> route_;
  std::optional<bool> receiving_;  // which kind of session the id names, once known

  bool filled_ = false;
  std::vector<QString> notSkipped_;
  std::int64_t totalBytes_ = -1;  // -1: not yet known ("-")
  // What each row added to the totals when it was last read, and the totals themselves.
  struct RowTotal {
    std::int64_t bytes = 0;
    FileStatus status = FileStatus::queue;
  };
  std::vector<RowTotal> rowTotals_;
  QHash<QString, int> rowOfFile_;
  std::vector<int> changedRows_;
  std::vector<bool> rowChanged_;
  bool allRowsChanged_ = true;
  std::int64_t currentBytes_ = 0;
  int finishedRows_ = 0;
  int doneRows_ = 0;  // finished or skipped
  int rowsRead_ = 0;
  // The session's files as last read, to find what changed since.
  bool sessionSeen_ = false;
  OrderedMap<QString, ReceivingFile> seenReceived_;
  OrderedMap<QString, SendingFile> seenSent_;
  RemainingTime remaining_;
  int countdown_ = 3;
  bool detailsShown_ = false;
  std::optional<SessionStatus> lastTaskbarStatus_;
  bool leaving_ = false;
  int redraws_ = 0;
  QTimer redrawTimer_;
  QTimer autoFinish_;
  QTimer wakeTimer_;
  double totalTarget_ = 0;
  QVariantAnimation* totalAnimation_;
  QGraphicsOpacityEffect* detailsOpacity_;
  QVariantAnimation* detailsFade_;
  ThumbnailCache* thumbnails_;
  QPersistentModelIndex pressedRow_;

  PageBar* bar_ = nullptr;
  QWidget* header_;
  QLabel* title_;
  QWidget* folderRow_;
  QLabel* folderPrefix_;
  QLabel* folder_ = nullptr;
  QLabel* sessionError_;
  QListView* list_ = nullptr;
  ProgressFilesModel* model_;
  QLabel* stateLine_;
  CustomProgressBar* totalBar_;
  QWidget* details_;
  QLabel* filesLine_;
  QLabel* sizeLine_;
  QLabel* speedLine_;
  QPushButton* advanced_;
  QPushButton* mainButton_;
};

}  // namespace bryndle
