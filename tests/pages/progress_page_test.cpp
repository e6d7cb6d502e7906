/*
 * Drives the progress page of a receive session from the accepted offer to the closed page. Each
 * test starts with acceptTwoFiles, which offers 4 and 6 bytes, clicks accept and stores the
 * session id that the uploads, the cancel requests and the reported fractions then use. Results
 * are read back from the page's labels and model, the navigator's routes and the recording fakes
 * for launcher, wake lock, taskbar and window frame. The page draws at its own pace, so a test
 * waits for a redraw or forces one with redrawNow before it reads a label. Clicks take full effect
 * only through events, which are drained or polled up to kWaitMs.
 */
#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QSslCertificate>
#include <QTest>

#include <gtest/gtest.h>

#include "common/util/remaining_time.h"
#include "pages/progress_page.h"
#include "pages/receive_page.h"
#include "pages/receiving_screens_fixture.h"
#include "provider/animation_switch.h"
#include "util/platform.h"
#include "widget/controls.h"

namespace bryndle::test {
namespace {

using nlohmann::ordered_json;

// A receive session accepted on its page, over a real server with curl as the sender.
class ProgressPageTest : public ReceivingScreensFixture {
 protected:
  // Hands back the started run instead of its result, because the offer is answered only after a
  // click that the test itself makes. Raising runs_ gives each run its own answer file, so runs
  // that overlap cannot write over each other.
  std::unique_ptr<CurlRun> run(QStringList arguments) {
    return std::make_unique<CurlRun>(arguments,
                                     root_.filePath(QStringLiteral("answer-%1").arg(++runs_)));
  }

  // Two offered files; the user accepts on the request page. Answers the tokens.
  ordered_json acceptTwoFiles() {
    // The JSON goes through a file because curl reads a body from disk when the --data-binary
    // value starts with @.
    const QString bodyPath = root_.filePath(QStringLiteral("request.json"));
    QFile body(bodyPath);
    body.open(QIODevice::WriteOnly);
    body.write(
        R"({"info":{"alias":"Sender","version":"2.1","deviceType":"desktop","fingerprint":"fp","port":53317,"protocol":"http"},
      "files":{"f1":{"id":"f1","fileName":"a.bin","size":4,"fileType":"application/octet-stream"},
               "f2":{"id":"f2","fileName":"b.bin","size":6,"fileType":"application/octet-stream"}}})");
    // QFile buffers what it writes, so the file must be closed before curl starts or curl could
    // read a short body.
    body.close();
    // Not waited for here: the answer depends on the accept button, and a wait at this point would
    // never reach the click below.
    auto peer =
        run({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("--data-binary"),
             QLatin1Char('@') + bodyPath, url(QStringLiteral("/api/skiffra/v2/prepare-upload"))});
    // The receive page on top is the sign that the offer arrived. If it does not come in time the
    // function returns a null JSON value, on which contains() is false, so the callers' ASSERT on
    // a token stops the test.
    const bool shown = processEventsUntil(
        [this] {
          ScreenRoute* top = fixture_.navigator().top();
          return top && top->name() == QStringLiteral("receive");
        },
        kWaitMs);
    if (!shown) return {};
    QTest::mouseClick(fixture_.navigator().top()->widget()->findChild<QAbstractButton*>(
                          QStringLiteral("receiveAcceptButton")),
                      Qt::LeftButton);
    // Safe to wait only now that the click has been made. A status other than 200 also gives the
    // null value and leaves sessionId_ as it was.
    const CurlResult answer = peer->wait();
    if (answer.status != 200) return {};
    // Replaced by each accepted offer, so a test that accepts again in a loop works with its
    // newest session.
    sessionId_ = QString::fromStdString(answer.json()["sessionId"].get<std::string>());
    return answer.json()["files"];
  }

  // Sends one whole file and blocks until curl has its HTTP status. The tokens must hold fileId,
  // since operator[] on a const JSON object has no defined result for a missing key. The callers
  // pass 4 bytes for f1 and 6 for f2, just as offered.
  int upload(const ordered_json& tokens, const char* fileId, const QByteArray& content) {
    const QString path = root_.filePath(QStringLiteral("src-") + QString::fromLatin1(fileId));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    // With -T curl would send a PUT, so -X POST sets the method while the body still streams from
    // the file.
    return run({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"), path,
                url(QStringLiteral("/api/skiffra/v2/upload"),
                    {{QStringLiteral("sessionId"), sessionId_},
                     {QStringLiteral("fileId"), QString::fromLatin1(fileId)},
                     {QStringLiteral("token"),
                      QString::fromStdString(tokens[fileId].get<std::string>())}})})
        ->wait()
        .status;
  }

  // Searches all the routes, not just the top one, because a dialog may lie over the page. Gives
  // nullptr once the page has left the navigator, so a test checks it before using it wherever the
  // page may be gone.
  ProgressPage* progressPage() {
    for (ScreenRoute* route : fixture_.navigator().routes()) {
      if (auto* page = qobject_cast<ProgressPage*>(route->widget())) return page;
    }
    return nullptr;
  }
  QString text(const QString& name) {
    auto* label = progressPage()->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
  }

  // Empty until acceptTwoFiles succeeds; every upload, cancel and reported fraction is addressed
  // with it.
  QString sessionId_;
};

TEST_F(ProgressPageTest, FollowsTheFilesToTheEndAndDoneClosesTheSession) {
  const ordered_json tokens = acceptTwoFiles();
  ASSERT_TRUE(tokens.contains("f1"));
  ASSERT_TRUE(progressPage());
  // The request page stays in the stack under the progress page, so closing the session later has
  // two pages to remove.
  EXPECT_EQ(fixture_.routeNames(), (QStringList{"home", "receive", "progress"}));
  progressPage()->redrawNow();
  EXPECT_EQ(progressPage()->model()->rowCount(), 2);
  // A row keeps the session's own strings, shared: the page holds no copy of the file list.
  for (const ProgressFile& row : progressPage()->model()->files()) {
    const ReceivingFile* offered = session()->files.find(row.id);
    ASSERT_TRUE(offered);
    // isSharedWith is true only when both strings use the same buffer; comparing with == would
    // also pass for a copy.
    EXPECT_TRUE(row.id.isSharedWith(offered->file.id));
    EXPECT_TRUE(row.fileName.isSharedWith(offered->file.fileName));
  }
  EXPECT_EQ(text(QStringLiteral("progressTitle")), QStringLiteral("Receiving files"));
  EXPECT_EQ(text(QStringLiteral("progressFolderPrefix")), QStringLiteral("Save to folder: "));
  EXPECT_EQ(text(QStringLiteral("progressFolder")), destination_);
  // The folder opens in the file manager.
  QTest::mouseClick(progressPage()->findChild<QLabel*>(QStringLiteral("progressFolder")),
                    Qt::LeftButton);
  // The expected URL ends in a slash, and the list holds exactly this one launch.
  EXPECT_EQ(fixture_.plugins.urlLauncher.launched,
            QList<QUrl>{QUrl::fromLocalFile(destination_ + u'/')});
  EXPECT_EQ(text(QStringLiteral("progressFilesLine")), QStringLiteral("Files: 0 / 2"));
  EXPECT_EQ(text(QStringLiteral("progressSizeLine")), QStringLiteral("Size: 0 B / 10 B"));

  // Progress reported far more often than the page draws: one redraw for the whole burst,
  // and a fraction above 1 is taken as 1.
  const int before = progressPage()->redrawCount();
  // The last fraction sent is 0.999, and 0.999 * 4 bytes is 3.996, which shows as 4. With all 6
  // bytes of f2 the line below reads 10 B; an f2 left at 7.0 would have given 42 bytes for that
  // file alone.
  for (int i = 0; i < 1000; ++i)
    fixture_.context->progress.setProgress(sessionId_, QStringLiteral("f1"), 0.001 * i);
  fixture_.context->progress.setProgress(sessionId_, QStringLiteral("f2"), 7.0);
  // Waits for the first redraw after the burst, then drains the queue so that any further redraws
  // already due are counted too.
  processEventsUntil([&] { return progressPage()->redrawCount() > before; }, kWaitMs);
  drainEvents();
  // The limit is 2 and not 1, so that one extra redraw falling in during the drain does not fail
  // the test, while a redraw for each report would.
  EXPECT_LE(progressPage()->redrawCount() - before, 2);
  EXPECT_EQ(text(QStringLiteral("progressSizeLine")), QStringLiteral("Size: 10 B / 10 B"));

  // The fractions above were only reported, no data had moved; these uploads are what really
  // finishes the files and the session.
  EXPECT_EQ(upload(tokens, "f1", "1234"), 200);
  EXPECT_EQ(upload(tokens, "f2", "123456"), 200);
  // The session is tested for null first because the condition runs again and again while events
  // are processed.
  processEventsUntil([&] { return session() && session()->status == SessionStatus::finished; },
                     kWaitMs);
  progressPage()->redrawNow();
  EXPECT_EQ(text(QStringLiteral("progressStateLine")), QStringLiteral("Finished"));
  EXPECT_EQ(text(QStringLiteral("progressFilesLine")), QStringLiteral("Files: 2 / 2"));

  // A finished file opens with the system; one that the system cannot open says so.
  auto* list = progressPage()->findChild<QListView*>(QStringLiteral("progressFiles"));
  // visualRect answers in viewport coordinates, so the clicks go to the viewport and not to the
  // list itself. Row 0 is a.bin, the first file offered.
  const QPoint firstRow = list->visualRect(progressPage()->model()->index(0)).center();
  // Drops the folder launch from above, so that the size of 1 below counts the file alone.
  fixture_.plugins.urlLauncher.launched.clear();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstRow);
  ASSERT_EQ(fixture_.plugins.urlLauncher.launched.size(), 1);
  EXPECT_EQ(fixture_.plugins.urlLauncher.launched.front().toLocalFile(),
            QDir(destination_).filePath(QStringLiteral("a.bin")));
  // From here the fake launcher reports failure, which must bring up the dialog instead of passing
  // silently.
  fixture_.plugins.urlLauncher.succeeds = false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstRow);
  drainEvents();
  ASSERT_EQ(fixture_.navigator().top()->name(), QStringLiteral("cannotOpenFileDialog"));
  QTest::mouseClick(fixture_.navigator().top()->widget()->findChild<QAbstractButton*>(
                        QStringLiteral("closeButton")),
                    Qt::LeftButton);
  drainEvents();
  ASSERT_EQ(fixture_.navigator().top()->name(), QStringLiteral("progress"));

  auto* main = progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressMainButton"));
  EXPECT_EQ(main->text(), QStringLiteral("Done"));
  // The session has finished, so this one click must end it without a question: both pages go,
  // home is left, and the sender gets no cancel notice.
  QTest::mouseClick(main, Qt::LeftButton);
  drainEvents();
  EXPECT_FALSE(session());
  EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
  EXPECT_TRUE(host_->cancelNotices.empty());
}

// Cancels from the sender's side with one file complete and one partly received, then checks that
// the two rows are told apart and that the totals leave out the bytes that never came.
TEST_F(ProgressPageTest, AFileCutByTheSendersCancelIsShownCanceledAndCountsOnlyWhatCame) {
  const ordered_json tokens = acceptTwoFiles();
  ASSERT_TRUE(tokens.contains("f2"));
  ASSERT_EQ(upload(tokens, "f1", "1234"), 200);
  // Half of b.bin arrives, then the sender cancels.
  HalfUpload half(
      port_,
      url(QStringLiteral("/api/skiffra/v2/upload"),
          {{QStringLiteral("sessionId"), sessionId_},
           {QStringLiteral("fileId"), QStringLiteral("f2")},
           {QStringLiteral("token"), QString::fromStdString(tokens["f2"].get<std::string>())}}),
      6, 3);
  ASSERT_TRUE(half.flushed());
  // The cancel has to meet an upload that the server already counts as running. Without this wait
  // it could arrive while f2 was still queued, and the test would cover another case.
  ASSERT_TRUE(processEventsUntil(
      [&] { return session()->files.find(QStringLiteral("f2"))->status == FileStatus::sending; },
      kWaitMs));
  EXPECT_EQ(run({QStringLiteral("-X"), QStringLiteral("POST"),
                 url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), sessionId_}})})
                ->wait()
                .status,
            200);
  // With this byte only 4 of the 6 have been sent, so the 500 cannot be the answer to a complete
  // file.
  half.send(1);
  EXPECT_EQ(half.status(), 500);
  drainEvents();

  progressPage()->redrawNow();
  EXPECT_EQ(text(QStringLiteral("progressStateLine")), QStringLiteral("Canceled by sender"));
  // Rows follow the order of the offer: 0 is a.bin, 1 is b.bin.
  const ProgressRowState done = progressPage()->model()->rowState(0);
  const ProgressRowState cut = progressPage()->model()->rowState(1);
  EXPECT_EQ(done.status, FileStatus::finished);
  EXPECT_FALSE(done.canceled);
  // Cancellation is a flag of its own beside the status: the cut row must neither count as failed
  // nor carry an error message.
  EXPECT_TRUE(cut.canceled);
  EXPECT_NE(cut.status, FileStatus::failed);
  EXPECT_FALSE(cut.errorMessage);
  // a.bin and at most the three bytes of b.bin that came, never all of b.bin.
  EXPECT_TRUE(QStringList({QStringLiteral("Size: 4 B / 10 B"), QStringLiteral("Size: 7 B / 10 B")})
                  .contains(text(QStringLiteral("progressSizeLine"))))
      << text(QStringLiteral("progressSizeLine")).toStdString();
  EXPECT_EQ(text(QStringLiteral("progressFilesLine")), QStringLiteral("Files: 1 / 2"));
  // The partial data goes (the saver deletes it on its own thread): only a.bin stays.
  EXPECT_TRUE(processEventsUntil(
      [&] {
        // QDir::Hidden is needed because entryList leaves hidden files out by default, and a
        // hidden leftover would then go unnoticed.
        return QDir(destination_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot) ==
               QStringList{QStringLiteral("a.bin")};
      },
      kWaitMs));

  // The page stays until the user closes it; Done closes the session without asking.
  auto* main = progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressMainButton"));
  EXPECT_EQ(main->text(), QStringLiteral("Done"));
  QTest::mouseClick(main, Qt::LeftButton);
  drainEvents();
  EXPECT_FALSE(session());
  EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
}

// Calls redrawNow and wakeTick by hand, so the timers' real intervals do not matter. The fake lock
// records each call, which also proves that nothing is enabled or disabled twice.
TEST_F(ProgressPageTest, KeepsTheScreenAwakeUntilEveryFileIsDone) {
  const ordered_json tokens = acceptTwoFiles();
  ASSERT_TRUE(tokens.contains("f2"));
  ASSERT_TRUE(progressPage());
  // Opening the page takes the lock exactly once.
  EXPECT_EQ(fixture_.wakeLock->calls, QStringList{QStringLiteral("enable")});
  EXPECT_TRUE(progressPage()->wakeTimerRunning());
  // While a file is still to come, every tick keeps the screen awake.
  ASSERT_EQ(upload(tokens, "f1", "1234"), 200);
  progressPage()->redrawNow();  // as the page does within a tenth of a second
  progressPage()->wakeTick();
  EXPECT_TRUE(fixture_.wakeLock->held());
  EXPECT_TRUE(progressPage()->wakeTimerRunning());
  ASSERT_EQ(upload(tokens, "f2", "123456"), 200);
  ASSERT_TRUE(processEventsUntil(
      [&] { return session() && session()->status == SessionStatus::finished; }, kWaitMs));
  // Same order as after the first upload, redraw and then tick. Now that both files are in, the
  // tick lets the lock go and stops its own timer.
  progressPage()->redrawNow();
  progressPage()->wakeTick();
  EXPECT_EQ(fixture_.wakeLock->calls,
            (QStringList{QStringLiteral("enable"), QStringLiteral("disable")}));
  EXPECT_FALSE(progressPage()->wakeTimerRunning());
  // A QPointer turns null when its object is destroyed, so the test can see the page really die
  // and not merely leave the navigator.
  const QPointer<ProgressPage> page = progressPage();
  QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("progressMainButton")),
                    Qt::LeftButton);
  EXPECT_TRUE(processEventsUntil(
      [&] {
        // Plain event processing may leave deleteLater requests waiting for an outer event loop,
        // so they are sent explicitly; without this the page might never be destroyed within the
        // wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
      },
      kWaitMs));
  EXPECT_EQ(fixture_.wakeLock->calls.size(), 2);  // already let go: nothing more
}

// No file is uploaded here, so the lock must go because the session was canceled and not because
// the files are done.
TEST_F(ProgressPageTest, ACancelledTransferLetsTheScreenSleepThoughItsPageStays) {
  ASSERT_TRUE(acceptTwoFiles().contains("f1"));
  ASSERT_TRUE(fixture_.wakeLock->held());
  EXPECT_EQ(run({QStringLiteral("-X"), QStringLiteral("POST"),
                 url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), sessionId_}})})
                ->wait()
                .status,
            200);
  progressPage()->redrawNow();
  progressPage()->wakeTick();
  EXPECT_FALSE(fixture_.wakeLock->held());
  EXPECT_FALSE(progressPage()->wakeTimerRunning());
  EXPECT_EQ(fixture_.navigator().top()->name(), QStringLiteral("progress"));
}

// Here the lock is let go by the page's end: the test never calls wakeTick, and checks the lock
// only after the page has been destroyed.
TEST_F(ProgressPageTest, LeavingWhileFilesMoveLetsTheScreenSleep) {
  ASSERT_TRUE(acceptTwoFiles().contains("f1"));
  ASSERT_TRUE(fixture_.wakeLock->held());
  QTest::mouseClick(
      progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressMainButton")),
      Qt::LeftButton);
  drainEvents();
  ASSERT_EQ(fixture_.navigator().top()->name(), QStringLiteral("cancelSessionDialog"));
  EXPECT_TRUE(fixture_.wakeLock->held());  // still moving while the user decides
  const QPointer<ProgressPage> page = progressPage();
  // The sheet's cancelButton confirms that the transfer is to be canceled; continueButton is the
  // one that keeps it going.
  QTest::mouseClick(fixture_.navigator().top()->widget()->findChild<QAbstractButton*>(
                        QStringLiteral("cancelButton")),
                    Qt::LeftButton);
  EXPECT_TRUE(processEventsUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
      },
      kWaitMs));
  EXPECT_FALSE(fixture_.wakeLock->held());
}

// The total bar moves to its value in 200 ms and the details fade in and out; with animations
// off both change at once.
TEST_F(ProgressPageTest, TheTotalBarAndTheDetailsAnimateOnlyWhileAnimationsRun) {
  ASSERT_TRUE(acceptTwoFiles().contains("f1"));
  auto* bar = progressPage()->findChild<CustomProgressBar*>(QStringLiteral("progressTotalBar"));
  auto* details = progressPage()->findChild<QWidget*>(QStringLiteral("progressDetails"));
  auto* advanced =
      progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressAdvancedButton"));
  ASSERT_TRUE(bar && details && advanced);
  // The cast is unchecked, so the details must carry a QGraphicsOpacityEffect whenever this is
  // called, with animations on or off.
  auto opacity = [details] {
    return static_cast<QGraphicsOpacityEffect*>(details->graphicsEffect())->opacity();
  };
  struct Case {
    bool animate;
    double f1;
    double target;  // of the 10 bytes: a.bin has 4
  };
  // Both cases run on the same page and the order matters. Half of a.bin is 2 of 10 bytes, so the
  // first ends at 0.2; all of it is 4 of 10, so the animated case has a way to go, from 0.2 to
  // 0.4.
  for (const Case& c : {Case{false, 0.5, 0.2}, Case{true, 1.0, 0.4}}) {
    SCOPED_TRACE(c.animate);
    // Lives for one pass only, which is why the switch built on it is reset at the end of the loop
    // body.
    Service<SettingsState> settings{SettingsState{}};
    // Sleep stands for "no animations" here: the default settings stay the same in both passes and
    // only this state differs.
    fixture_.context->sleep.setState(!c.animate);
    fixture_.context->animations =
        std::make_unique<AnimationSwitch>(settings, fixture_.context->sleep);
    const double before = bar->progress();
    fixture_.context->progress.setProgress(sessionId_, QStringLiteral("f1"), c.f1);
    progressPage()->redrawNow();
    // The target jumps at once in both cases; only the bar's own value may lag behind it.
    EXPECT_DOUBLE_EQ(progressPage()->totalProgressTarget(), c.target);
    if (c.animate) {
      EXPECT_DOUBLE_EQ(bar->progress(), before);  // no time has passed yet
      EXPECT_TRUE(
          processEventsUntil([&] { return std::abs(bar->progress() - c.target) < 1e-9; }, kWaitMs));
    } else {
      EXPECT_DOUBLE_EQ(bar->progress(), c.target);
    }

    advanced->click();  // at once: no event runs before the checks below
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(advanced->text(), QStringLiteral("Hide"));
    if (c.animate) {
      EXPECT_LT(opacity(), 1.0);
      EXPECT_TRUE(processEventsUntil([&] { return opacity() == 1.0; }, kWaitMs));
    } else {
      EXPECT_EQ(opacity(), 1.0);
    }
    // Starts from full opacity, as the fade in was waited for above. The details must stay visible
    // until the fade out ends, so only the button's text changes at once.
    advanced->click();  // at once: no event runs before the checks below
    EXPECT_EQ(advanced->text(), QStringLiteral("Advanced"));
    if (c.animate) {
      EXPECT_TRUE(details->isVisible());  // fading out
      EXPECT_TRUE(processEventsUntil([&] { return !details->isVisible(); }, kWaitMs));
    } else {
      EXPECT_FALSE(details->isVisible());
    }
    fixture_.context->animations.reset();
  }
  // The second pass already leaves it false; setting it again keeps the shared context awake
  // whatever the order of the cases.
  fixture_.context->sleep.setState(false);
}

// Only Windows has a taskbar button that shows progress; elsewhere nothing is handed to it.
TEST_F(ProgressPageTest, TheTaskbarFollowsTheRequestAndTheTransferOnWindows) {
  // Both platforms go through the same steps, and each check compares "the taskbar got this" with
  // windows, so on Linux the same line proves that it did not.
  for (const TargetPlatform platform : {TargetPlatform::Linux, TargetPlatform::Windows}) {
    SCOPED_TRACE(static_cast<int>(platform));
    const ScopedPlatformOverride scope({platform, {}});
    const bool windows = platform == TargetPlatform::Windows;
    FakeTaskbar& taskbar = fixture_.plugins.taskbar;
    // The fake outlives a pass, so its records are cleared before the offer arrives and front() is
    // the first state of this request.
    taskbar.states.clear();
    taskbar.progress.clear();
    const ordered_json tokens = acceptTwoFiles();
    ASSERT_TRUE(tokens.contains("f2"));
    ASSERT_TRUE(progressPage());
    // The request waited with the taskbar showing that something is pending.
    EXPECT_EQ(
        !taskbar.states.empty() && taskbar.states.front() == plugins::TaskbarState::indeterminate,
        windows);
    fixture_.context->progress.setProgress(sessionId_, QStringLiteral("f1"), 1.0);
    progressPage()->redrawNow();
    // All 4 bytes of f1 out of 10 make 0.4, handed over as 40 of 100.
    const std::pair<qint64, qint64> fortyPercent(40, 100);
    EXPECT_EQ(!taskbar.progress.empty() && taskbar.progress.back() == fortyPercent, windows);
    ASSERT_EQ(upload(tokens, "f1", "1234"), 200);
    ASSERT_EQ(upload(tokens, "f2", "123456"), 200);
    ASSERT_TRUE(processEventsUntil(
        [&] { return session() && session()->status == SessionStatus::finished; }, kWaitMs));
    progressPage()->redrawNow();
    EXPECT_EQ(!taskbar.states.empty() && taskbar.states.back() == plugins::TaskbarState::normal,
              windows);
    // Both pages are watched because the taskbar is checked for its cleared state only after the
    // two are destroyed. The request page is still in the stack and is looked up by name.
    const QPointer<QWidget> progress = progressPage();
    const QPointer<QWidget> request =
        fixture_.navigator().find(QStringLiteral("receive"))->widget();
    QTest::mouseClick(progress->findChild<QAbstractButton*>(QStringLiteral("progressMainButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return progress.isNull() && request.isNull();
        },
        kWaitMs));
    // Both pages went, and the taskbar was cleared.
    EXPECT_EQ(!taskbar.states.empty() && taskbar.states.back() == plugins::TaskbarState::none,
              windows);
    // Stricter than the comparisons above, which look only at the first or last entry: off Windows
    // not one call may have been made.
    if (!windows) {
      EXPECT_TRUE(taskbar.states.empty());
      EXPECT_TRUE(taskbar.progress.empty());
    }
  }
}

// The strip exists only on macOS, spans the page's width, and a press on it starts one window
// drag. Linux must not have the widget at all.
TEST_F(ProgressPageTest, OnMacOsTheTopOfThePageDragsTheWindow) {
  for (const TargetPlatform platform : {TargetPlatform::Linux, TargetPlatform::MacOS}) {
    SCOPED_TRACE(static_cast<int>(platform));
    const ScopedPlatformOverride scope({platform, {}});
    fixture_.plugins.windowFrame.drags.clear();
    const ordered_json tokens = acceptTwoFiles();
    ASSERT_TRUE(progressPage());
    auto* strip = progressPage()->findChild<QWidget*>(QStringLiteral("windowDragStrip"));
    if (platform == TargetPlatform::MacOS) {
      ASSERT_NE(strip, nullptr);
      EXPECT_EQ(strip->height(), 40);
      EXPECT_EQ(strip->width(), progressPage()->width());
      // A press alone is sent, with no release, so the drag has to start on the press.
      QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(1, 1));
      EXPECT_EQ(fixture_.plugins.windowFrame.drags.size(), 1u);
    } else {
      EXPECT_EQ(strip, nullptr);
    }
    // Nothing about dragging depends on these uploads. They finish the session so that the button
    // below closes it without a sheet and the next pass can offer anew.
    ASSERT_EQ(upload(tokens, "f1", "1234"), 200);
    ASSERT_EQ(upload(tokens, "f2", "123456"), 200);
    ASSERT_TRUE(processEventsUntil(
        [&] { return session() && session()->status == SessionStatus::finished; }, kWaitMs));
    const QPointer<QWidget> progress = progressPage();
    QTest::mouseClick(progress->findChild<QAbstractButton*>(QStringLiteral("progressMainButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return progress.isNull();
        },
        kWaitMs));
  }
}

// The cancel sheet asks about a transfer that moves: once the transfer ended while it was
// open, it goes by itself, and neither the session nor the sender is touched.
TEST_F(ProgressPageTest, TheCancelSheetClosesItselfWhenTheTransferEnds) {
  const ordered_json tokens = acceptTwoFiles();
  ASSERT_TRUE(tokens.contains("f1"));
  ASSERT_TRUE(progressPage());
  progressPage()->redrawNow();
  QTest::mouseClick(
      progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressMainButton")),
      Qt::LeftButton);
  drainEvents();
  ASSERT_EQ(fixture_.navigator().top()->name(), QStringLiteral("cancelSessionDialog"));
  // Both files arrive while the sheet is open and unanswered, so the question it asks no longer
  // applies.
  ASSERT_EQ(upload(tokens, "f1", "1234"), 200);
  ASSERT_EQ(upload(tokens, "f2", "123456"), 200);
  ASSERT_TRUE(processEventsUntil(
      [&] { return session() && session()->status == SessionStatus::finished; }, kWaitMs));
  ASSERT_TRUE(processEventsUntil(
      [&] { return !fixture_.navigator().find(QStringLiteral("cancelSessionDialog")); }, kWaitMs));
  EXPECT_EQ(fixture_.navigator().top()->name(), QStringLiteral("progress"));
  EXPECT_TRUE(session());
  EXPECT_TRUE(host_->cancelNotices.empty());
  progressPage()->redrawNow();
  EXPECT_EQ(text(QStringLiteral("progressStateLine")), QStringLiteral("Finished"));
  // The page goes on as usual: "Done" closes the session.
  QTest::mouseClick(
      progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressMainButton")),
      Qt::LeftButton);
  drainEvents();
  EXPECT_FALSE(session());
  EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
}

enum class Trigger { mainButton, escape };
// The value none means that no sheet may be expected: the test then skips the answer and goes
// straight to the results. The value dismissed closes the sheet without pressing either button.
enum class SheetAnswer { none, yes, no, dismissed };

// One way of leaving the page: the first four values after the name set the scene, the last three
// say what must be left afterwards.
struct LeaveCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  bool finished;
  // When false, the test swaps the page for one that leaves a running session alone.
  bool closeOnLeave;
  Trigger trigger;
  SheetAnswer answer;
  bool sessionAfter;
  bool senderTold;
  bool pageStays;
};

// ProgressPageTest already brings the gtest fixture, so only WithParamInterface is added;
// TestWithParam would bring in testing::Test a second time.
class LeaveTest : public ProgressPageTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, LeavingEndsTheSessionAsTheUserAnswers) {
  const LeaveCase& c = GetParam();
  const ordered_json tokens = acceptTwoFiles();
  ASSERT_TRUE(tokens.contains("f1"));
  if (c.finished) {
    ASSERT_EQ(upload(tokens, "f1", "1234"), 200);
    ASSERT_EQ(upload(tokens, "f2", "123456"), 200);
    ASSERT_TRUE(processEventsUntil(
        [&] { return session() && session()->status == SessionStatus::finished; }, kWaitMs));
  }
  if (!c.closeOnLeave) {
    // As a page of send mode "multiple" is: with its app bar, leaving keeps the session.
    ScreenRoute* old = fixture_.navigator().top();
    // pop removes the page without the question that maybePop can raise, so the session goes on
    // and the new page takes it over.
    fixture_.navigator().pop(old);
    fixture_.navigator().push(fixture_.context->pageRoutes->progress(sessionId_, true, false),
                              PageTransition::none);
  }
  ASSERT_TRUE(progressPage());
  // Brings the page up to date with the session before it is left, since the uploads may have
  // finished after its last draw.
  progressPage()->redrawNow();
  if (c.trigger == Trigger::mainButton) {
    QTest::mouseClick(
        progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressMainButton")),
        Qt::LeftButton);
  } else {
    // Stands for Escape: the navigator is asked directly and no key event is sent, so the page may
    // still refuse or ask first.
    fixture_.navigator().maybePop();
  }
  drainEvents();
  if (c.answer != SheetAnswer::none) {
    ASSERT_EQ(fixture_.navigator().top()->name(), QStringLiteral("cancelSessionDialog"));
    QWidget* sheet = fixture_.navigator().top()->widget();
    switch (c.answer) {
      case SheetAnswer::yes:
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        break;
      case SheetAnswer::no:
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("continueButton")),
                          Qt::LeftButton);
        break;
      case SheetAnswer::dismissed:
        // The sheet is on top now, so this takes away the sheet and leaves the page beneath it.
        fixture_.navigator().maybePop();
        break;
      // Cannot be reached inside this branch; it is listed so that the switch names every value.
      case SheetAnswer::none:
        break;
    }
    drainEvents();
  }
  EXPECT_EQ(session() != nullptr, c.sessionAfter);
  EXPECT_EQ(!host_->cancelNotices.empty(), c.senderTold);
  EXPECT_EQ(progressPage() != nullptr, c.pageStays);
  // The sheet never outlives its answer.
  EXPECT_FALSE(fixture_.navigator().find(QStringLiteral("cancelSessionDialog")));
  if (c.pageStays) {
    EXPECT_EQ(fixture_.navigator().top()->name(), QStringLiteral("progress"));
  }
}

// Read a row as finished, closeOnLeave, trigger, answer, then sessionAfter, senderTold, pageStays.
// CancelAnsweredYes is the only row in which the sender is told. The last two rows differ only in
// closeOnLeave and end alike: a finished session goes in both, so the flag matters only while
// files still move.
INSTANTIATE_TEST_SUITE_P(
    Leaving, LeaveTest,
    ::testing::Values(LeaveCase{"CancelAnsweredYes", false, true, Trigger::mainButton,
                                SheetAnswer::yes, false, true, false},
                      LeaveCase{"CancelAnsweredNo", false, true, Trigger::mainButton,
                                SheetAnswer::no, true, false, true},
                      LeaveCase{"EscapeSheetDismissed", false, true, Trigger::escape,
                                SheetAnswer::dismissed, true, false, true},
                      LeaveCase{"EscapeWhileSendingKeepsAMultiplePagesSession", false, false,
                                Trigger::escape, SheetAnswer::none, true, false, false},
                      LeaveCase{"DoneWhenFinished", true, true, Trigger::mainButton,
                                SheetAnswer::none, false, false, false},
                      LeaveCase{"EscapeWhenFinished", true, true, Trigger::escape,
                                SheetAnswer::none, false, false, false},
                      LeaveCase{"EscapeWhenFinishedWithoutClosing", true, false, Trigger::escape,
                                SheetAnswer::none, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bryndle::test
