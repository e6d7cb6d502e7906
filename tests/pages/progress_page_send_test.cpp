#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include "common/http/http_client_collection.h"
#include "config/foundation/navigator.h"
#include "pages/progress_page.h"
#include "provider/network/send_notifier.h"
#include "send/worker_fixture.h"
#include "support/screen_fixture.h"
#include "widget/file_size.h"

namespace bryndle::test {
namespace {

// The progress page of an outgoing transfer over the real send service and its workers,
// pushed through the navigator as in the program; the receiver is a fake on 127.0.0.1.
class SendProgressPageTest : public WorkersFixture {
 protected:
  void SetUp() override {
    WorkersFixture::SetUp();
    ASSERT_TRUE(files_.isValid());
    httpClients_ = std::make_unique<HttpClientProvider>(std::chrono::milliseconds(2000),
                                                        senderIdentity(), [](const QString&) {});
    fixture_.context->send = std::make_shared<SendNotifier>(SendNotifierDependencies{
        *controller_, fixture_.context->progress, *httpClients_, *fixture_.context->sendPresenter,
        [] {
          Device own;
          own.alias = QStringLiteral("Sender");
          own.fingerprint = senderIdentity().certificateHash;
          return own;
        },
        [] { return SendMode::single; }});
    fixture_.showRoot(QSize(500, 700));
  }
  void TearDown() override {
    fixture_.window.reset();
    drainEvents();
    fixture_.context->send.reset();
    WorkersFixture::TearDown();
  }

  SendNotifier& send() { return *fixture_.context->send; }
  const SendSessionState* session() {
    return send().state().empty() ? nullptr : send().state().find(send().state().keys().front());
  }

  CrossFile file(const QString& name, const QByteArray& content) {
    const QString path = files_.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    CrossFile item;
    item.name = name;
    item.fileType = FileType::other;
    item.size = content.size();
    item.path = path;
    return item;
  }

  void start(std::vector<CrossFile> items, const Device& target) {
    done_ = std::make_shared<TaskOutcome<bool>>();
    driveVoidTask(send().startSession(false, std::move(items), target), done_);
  }

  ProgressPage* progressPage() {
    for (ScreenRoute* route : fixture_.navigator().routes()) {
      if (auto* page = qobject_cast<ProgressPage*>(route->widget())) return page;
    }
    return nullptr;
  }
  QLabel* label(const char* name) {
    return progressPage()->findChild<QLabel*>(QString::fromLatin1(name));
  }
  // Clicks row `row` of the file list, at its retry arrow or in its middle.
  void clickRow(int row, bool onRetry) {
    auto* list = progressPage()->findChild<QListView*>(QStringLiteral("progressFiles"));
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const QPoint at = onRetry ? QPoint(rect.right() - 20, rect.center().y()) : rect.center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  ScreenFixture fixture_;
  std::unique_ptr<HttpClientProvider> httpClients_;
  QTemporaryDir files_;
  std::shared_ptr<TaskOutcome<bool>> done_;
};

TEST_F(SendProgressPageTest, AFailedFileIsSentAgainOncePerPressAndItsErrorShownLiterally) {
  FakeReceiver receiver(false);
  int refusals = 0;
  // The receiver cannot save b.bin the first time.
  receiver.state().uploadAnswer = [&refusals](const UploadRecord& upload) {
    if (upload.body == "bbbbbb" && refusals++ == 0)
      return FakeAnswer{500, R"({"message":"<b>disk</b> full"})"};
    return FakeAnswer{};
  };
  start({file(QStringLiteral("a.bin"), "aaaa"), file(QStringLiteral("b.bin"), "bbbbbb")},
        receiver.device());
  ASSERT_TRUE(processEventsUntil(
      [&] { return session() && session()->status == SessionStatus::finishedWithErrors; },
      kLongWaitMs));
  ASSERT_TRUE(processEventsUntil([&] { return progressPage() != nullptr; }, kLongWaitMs));
  EXPECT_EQ(fixture_.routeNames(), (QStringList{"home", "progress"}));
  progressPage()->redrawNow();

  EXPECT_EQ(label("progressTitle")->text(), QStringLiteral("Sending files"));
  EXPECT_FALSE(label("progressFolder")->isVisible());
  EXPECT_FALSE(label("progressSessionError")->isVisible());
  EXPECT_EQ(label("progressStateLine")->text(), QStringLiteral("Finished with error"));
  EXPECT_EQ(label("progressFilesLine")->text(), QStringLiteral("Files: 1 / 2"));
  const ProgressRowState failed = progressPage()->model()->rowState(1);
  EXPECT_EQ(failed.status, FileStatus::failed);
  EXPECT_TRUE(failed.canRetry);
  ASSERT_TRUE(failed.errorMessage);
  EXPECT_FALSE(progressPage()->model()->rowState(0).canRetry);

  // The row's information opens the error, shown as plain text.
  clickRow(1, false);
  drainEvents();
  ASSERT_EQ(fixture_.navigator().top()->name(), QStringLiteral("errorDialog"));
  QWidget* dialog = fixture_.navigator().top()->widget();
  QLabel* content = nullptr;
  for (QLabel* candidate : dialog->findChildren<QLabel*>()) {
    if (candidate->text() == *failed.errorMessage) content = candidate;
  }
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->textFormat(), Qt::PlainText);
  QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("closeButton")),
                    Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(fixture_.navigator().top()->name(), QStringLiteral("progress"));

  // Nothing moves now: the screen may sleep; the retry below wakes it again.
  progressPage()->wakeTick();
  EXPECT_FALSE(fixture_.wakeLock->held());

  // A finished file has no retry; a failed one is sent again once however often it is pressed.
  clickRow(0, true);
  clickRow(1, true);
  EXPECT_EQ(session()->status, SessionStatus::sending);
  progressPage()->redrawNow();
  EXPECT_TRUE(fixture_.wakeLock->held());
  clickRow(1, true);
  ASSERT_TRUE(processEventsUntil(
      [&] { return session() && session()->status == SessionStatus::finished; }, kLongWaitMs));
  int uploadsOfB = 0;
  for (const UploadRecord& upload : receiver.state().uploads)
    uploadsOfB += upload.body == "bbbbbb" ? 1 : 0;
  EXPECT_EQ(uploadsOfB, 2);
  EXPECT_EQ(receiver.state().uploads.size(), 3u);

  progressPage()->redrawNow();
  EXPECT_EQ(label("progressStateLine")->text(), QStringLiteral("Finished"));
  EXPECT_EQ(label("progressFilesLine")->text(), QStringLiteral("Files: 2 / 2"));
  auto* main = progressPage()->findChild<QAbstractButton*>(QStringLiteral("progressMainButton"));
  EXPECT_EQ(main->text(), QStringLiteral("Done"));
  QTest::mouseClick(main, Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(send().state().empty());
  EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
}

// A session that failed as a whole shows its error above the files, literally and in orange;
// with the app bar (send mode "multiple") the title moves into the bar.
TEST_F(SendProgressPageTest, TheSessionErrorAndTheTitleWithAndWithoutAppBar) {
  FakeReceiver receiver(false);
  for (const bool showAppBar : {false, true}) {
    SCOPED_TRACE(showAppBar);
    const QString id = showAppBar ? QStringLiteral("with-bar") : QStringLiteral("without-bar");
    SendSessionState state;
    state.sessionId = id;
    state.status = SessionStatus::finishedWithErrors;
    state.target = receiver.device();
    state.errorMessage = QStringLiteral("<a href=\"x\">refused</a>");
    SendingFile failed;
    failed.file.id = QStringLiteral("f1");
    failed.file.fileName = QStringLiteral("<i>a</i>.bin");
    failed.file.size = 4;
    failed.status = FileStatus::failed;
    state.files.insertOrAssign(failed.file.id, failed);
    SendSessions all = send().state();
    all.insertOrAssign(id, state);
    send().setState(all);
    fixture_.context->sendPresenter->openProgressPage(id, showAppBar, !showAppBar);
    drainEvents();
    ASSERT_NE(progressPage(), nullptr);
    ASSERT_EQ(progressPage()->sessionId(), id);
    progressPage()->redrawNow();

    QLabel* error = label("progressSessionError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), *state.errorMessage);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(0xff, 0x98, 0x00));
    EXPECT_EQ(progressPage()->model()->rowState(0).name, QStringLiteral("<i>a</i>.bin"));
    EXPECT_EQ(label("progressTitle")->isVisible(), !showAppBar);
    QLabel* barTitle = progressPage()->findChild<QLabel*>(QStringLiteral("pageTitle"));
    EXPECT_EQ(barTitle != nullptr && barTitle->isVisible(), showAppBar);
    EXPECT_EQ((showAppBar ? barTitle : label("progressTitle"))->text(),
              QStringLiteral("Sending files"));
    fixture_.navigator().popUntil(fixture_.navigator().first());
    drainEvents();
  }
}

// The page's totals over sessions of two sizes: after the first look, one file's change is
// read with at most its block of the session, however many files there are, and the counts
// and sizes stay right when changes land in different blocks.
TEST_F(SendProgressPageTest, TheTotalsReadOnlyWhatChangedForTenAndForTwoThousandFiles) {
  constexpr int kBlock = static_cast<int>(OrderedMap<QString, SendingFile>::kBlockSize);
  for (const int count : {10, 2000}) {
    SendSessionState session;
    session.sessionId = QStringLiteral("session-%1").arg(count);
    session.status = SessionStatus::sending;
    session.startTime = 1;
    for (int i = 0; i < count; ++i) {
      SendingFile file;
      file.file.id = QString::number(i);
      file.file.fileName = QStringLiteral("f%1.bin").arg(i);
      file.file.size = 100;
      file.status = FileStatus::queue;
      session.files.insertOrAssign(file.file.id, file);
    }
    SendSessions sessions;
    sessions.insertOrAssign(session.sessionId, session);
    send().setState(sessions);
    // The page over the send service alone: no server, no navigator, no plug-ins.
    ProgressPage page(ProgressPage::Dependencies{.locale = fixture_.context->locale.get(),
                                                 .progress = &fixture_.context->progress,
                                                 .send = &send()},
                      session.sessionId, true, false);
    page.redrawNow();
    auto line = [&page](const char* name) {
      return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(line("progressFilesLine"), QStringLiteral("Files: 0 / %1").arg(count)) << count;

    // The last file finishes, a file of the first block is half sent.
    const int readBefore = page.rowsReadForTotals();
    const QString last = QString::number(count - 1);
    session.files.insertOrAssign(
        last, session.files.find(last)->copyWith({.status = FileStatus::finished}));
    sessions.insertOrAssign(session.sessionId, session);
    send().setState(sessions);
    fixture_.context->progress.setProgress(session.sessionId, last, 1.0);
    fixture_.context->progress.setProgress(session.sessionId, QStringLiteral("1"), 0.5);
    page.redrawNow();
    EXPECT_LE(page.rowsReadForTotals() - readBefore, kBlock + 1) << count;
    EXPECT_EQ(line("progressFilesLine"), QStringLiteral("Files: 1 / %1").arg(count)) << count;
    EXPECT_EQ(line("progressSizeLine"),
              QStringLiteral("Size: 150 B / %1").arg(asReadableFileSize(100LL * count)))
        << count;

    // Every file done (the rest skipped), the session not yet marked as ended: the page sees
    // that nothing moves any more, and the screen may sleep.
    for (int i = 0; i < count - 1; ++i) {
      const QString id = QString::number(i);
      session.files.insertOrAssign(
          id, session.files.find(id)->copyWith({.status = FileStatus::skipped}));
    }
    sessions.insertOrAssign(session.sessionId, session);
    send().setState(sessions);
    ASSERT_TRUE(page.wakeTimerRunning()) << count;
    page.wakeTick();
    EXPECT_FALSE(page.wakeTimerRunning()) << count;
    page.redrawNow();
    EXPECT_EQ(line("progressFilesLine"), QStringLiteral("Files: 1 / %1").arg(count)) << count;
    send().setState({});
  }
}

}  // namespace
}  // namespace bryndle::test
