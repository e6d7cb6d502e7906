#pragma once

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
#include "common/util/remaining_time.h"
#include "config/foundation/screen_route.h"
#include "core/ordered_map.h"
#include "model/receive_session_state.h"
#include "model/send_session_state.h"
#include "pages/progress_files_model.h"
#include "pages/progress_totals.h"
#include "plugins/desktop_plugins.h"

class QListView;

namespace bryndle {

class AnimationSwitch;
class HeaderedListView;
class LocaleSettings;
class Navigator;
class PageBar;
class ProgressCard;
class ProgressHeader;
class ProgressNotifier;
class ScreenWakeLock;
class SendNotifier;
class ServerService;
class SettingsService;
class ThumbnailCache;

// Follows one transfer, receiving or sending: a row per file and a card with the overall
// state, the totals and the buttons to cancel or finish. Leaving it closes or cancels its
// session (asking first while files move). Tied to its session id: another session never
// takes its place.
class ProgressPage : public QWidget {
  Q_OBJECT
 public:
  // The shortest time between two redraws, however often progress is reported.
  static constexpr int kRedrawIntervalMs = 100;

  // What the page reads and opens; the locale and the progress are required. Without the
  // server (or the send service) a receiving (or sending) session is never found.
  struct Dependencies {
    const LocaleSettings* locale = nullptr;
    ProgressNotifier* progress = nullptr;
    ServerService* server = nullptr;
    SendNotifier* send = nullptr;
    // Null: the page neither leaves nor opens dialogs.
    Navigator* navigator = nullptr;
    // The auto-finish setting; null: off.
    SettingsService* settings = nullptr;
    // Read whenever the bar moves: the switch may come after the page. Null: none.
    const std::unique_ptr<AnimationSwitch>* animations = nullptr;
    // Keeps the display on while files move; null: the screen keeps its own rules.
    ScreenWakeLock* wakeLock = nullptr;
    // The taskbar, the window frame and the openers of files and folders.
    plugins::DesktopPlugins plugins{};
    // The cancel sheet: true for "Cancel", false for "Continue", nothing when dismissed;
    // `opened` receives the sheet's route. Empty: the page is not left while files move.
    std::function<QCoro::Task<std::optional<bool>>(QPointer<ScreenRoute>* opened)> askToCancel{};
    // Shows a file's error message.
    std::function<void(QString message)> showError{};
    // Tells the user that no program took the file at `path`.
    std::function<void(QString path)> showCannotOpen{};
  };

  ProgressPage(Dependencies dependencies, QString sessionId, bool showAppBar,
               bool closeSessionOnLeave, std::function<std::int64_t()> now = {},
               QWidget* parent = nullptr);
  ~ProgressPage() override;

  static std::unique_ptr<ScreenRoute> route(Dependencies dependencies, const QString& sessionId,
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
  int rowsReadForTotals() const { return totals_.rowsRead(); }
  // Where the total bar is going (it animates there).
  double totalProgressTarget() const;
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
  ProgressRowState rowStateOf(const ProgressFile& file) const;
  void scheduleRedraw();
  void redraw();
  void fillOnce(bool receiving);
  bool allDone();
  // Brings the running totals up to date with what changed since the last look.
  void updateTotals();
  void endSession(SessionStatus status);
  void returnToFirst();
  void openRow(const QModelIndex& index, QPoint at);
  // The cancel sheet while files move; ends the session only on its "Cancel".
  QCoro::Task<> askToCancel();
  // Takes the cancel sheet away, when it is open: the transfer it asks about has ended.
  void closeCancelSheet();

  Dependencies dependencies_;
  QString sessionId_;
  bool showAppBar_;
  bool closeSessionOnLeave_;
  std::function<std::int64_t()> now_;
  QPointer<ScreenRoute> route_;
  std::optional<bool> receiving_;  // which kind of session the id names, once known

  bool filled_ = false;
  qint64 notSkipped_ = 0;         // files not skipped, the count the card shows
  std::int64_t totalBytes_ = -1;  // -1: not yet known ("-")
  ProgressTotals totals_;
  RemainingTime remaining_;
  int countdown_ = 3;
  std::optional<SessionStatus> lastTaskbarStatus_;
  bool leaving_ = false;
  QPointer<ScreenRoute> cancelSheet_;
  int redraws_ = 0;
  QTimer redrawTimer_;
  QTimer autoFinish_;
  QTimer wakeTimer_;
  ThumbnailCache* thumbnails_;
  QPersistentModelIndex pressedRow_;

  PageBar* bar_ = nullptr;
  ProgressHeader* header_;
  QListView* list_ = nullptr;
  HeaderedListView* scroll_;
  ProgressFilesModel* model_;
  ProgressCard* card_;
  class Button* advanced_;
  class Button* mainButton_;
};

}  // namespace bryndle
