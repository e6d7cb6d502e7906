/*
 * Runs the send status page in a real window and checks what a user and the receiver would notice:
 * labels, buttons, dialogs, taskbar states and cancel requests. Sessions get in by two ways:
 * openSession writes one straight into the service state and pushes its page, while the last two
 * tests call startSession and let a FakeReceiver answer over HTTPS. Assertions then read the route
 * on top of the navigator. Work is queued, so drainEvents or processEventsUntil has to run between
 * an action and its check, and a test that opens several pages pops back to the first route
 * between them.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "common/http/http_client_collection.h"
#include "common/util/peer_text.h"
#include "config/foundation/navigator.h"
#include "pages/send_page.h"
#include "provider/network/send_notifier.h"
#include "provider/progress_notifier.h"
#include "send/worker_fixture.h"
#include "support/screen_fixture.h"
#include "util/platform.h"
#include "widget/device_tiles.h"

namespace bryndle::test {
namespace {

// The status page over the real send service, whose presenter pushes through the navigator
// as in the program; the receiver is a fake on 127.0.0.1.
class SendPageTest : public WorkersFixture {
 protected:
  // The service is built from *httpClients, so the provider has to exist first, and the service is
  // placed in the context before the root is shown.
  void SetUp() override {
    WorkersFixture::SetUp();
    httpClients = std::make_unique<HttpClientProvider>(std::chrono::milliseconds(2000),
                                                       senderIdentity(), [](const QString&) {});
    fixture.context->send = std::make_shared<SendNotifier>(SendNotifierDependencies{
        *controller_, progress, *httpClients, *fixture.context->sendPresenter,
        [] {
          Device own;
          own.alias = QStringLiteral("Sender");
          own.fingerprint = senderIdentity().certificateHash;
          return own;
        },
        [] { return SendMode::single; }});
    fixture.showRoot(QSize(500, 600));
  }
  // The window goes first, while the service still exists. The service was built from progress and
  // *httpClients, which are declared after fixture and so destroyed before it; resetting send here
  // drops the context's hold on it while both are still alive.
  void TearDown() override {
    fixture.window.reset();
    drainEvents();
    fixture.context->send.reset();
    WorkersFixture::TearDown();
  }

  SendNotifier& send() { return *fixture.context->send; }
  // A session in that state, with its page pushed as the service pushes it.
  QString openSession(SessionStatus status, std::optional<QString> error, Device target) {
    // The counter is raised first, so the ids run session-1, session-2 and so on, and cases within
    // one test do not overwrite each other.
    const QString id = QStringLiteral("session-%1").arg(++sessions);
    SendSessionState session;
    session.sessionId = id;
    session.remoteSessionId = QStringLiteral("remote-1");
    session.status = status;
    session.target = std::move(target);
    session.errorMessage = std::move(error);
    // Sessions already in the state are kept, because the new one is added to a copy that is then
    // set back. openSendPage receives only the id, so the session must be stored before that call.
    SendSessions all = send().state();
    all.insertOrAssign(id, session);
    send().setState(all);
    fixture.context->sendPresenter->openSendPage(id);
    drainEvents();
    return id;
  }
  // Null when there is no route or when the top widget is something else, such as a dialog.
  SendPage* page() const {
    ScreenRoute* top = fixture.context->navigator->top();
    return top ? qobject_cast<SendPage*>(top->widget()) : nullptr;
  }
  // Dereferences page() unchecked, so assert that it is not null first. The result is null if no
  // child has both this name and this type.
  template <class W>
  W* onPage(const char* name) const {
    return page()->findChild<W*>(QString::fromLatin1(name));
  }

  ScreenFixture fixture;
  ProgressNotifier progress;
  std::unique_ptr<HttpClientProvider> httpClients;
  int sessions = 0;
};

TEST_F(SendPageTest, EveryStatusHasItsLineColourAndButton) {
  FakeReceiver receiver(false);
  Device target = receiver.device();
  target.alias = QStringLiteral("<b>x</b>");
  struct Case {
    SessionStatus status;
    std::optional<QString> error;
    QString line;  // empty: none
    bool orange;
    bool info;
    QString button;
  };
  // finishedWithErrors comes twice: the line reads Error both times, and only the presence of a
  // message decides whether the info button shows. Cancel is offered for waiting alone.
  const Case cases[] = {
      {SessionStatus::waiting, std::nullopt, QStringLiteral("Waiting for response\u2026"), false,
       false, "Cancel"},
      {SessionStatus::declined, std::nullopt,
       QStringLiteral("The recipient has rejected the request."), true, false, "Close"},
      {SessionStatus::tooManyAttempts, std::nullopt, QStringLiteral("Too many attempts"), true,
       false, "Close"},
      {SessionStatus::recipientBusy, std::nullopt,
       QStringLiteral("The recipient is busy with another request."), true, false, "Close"},
      {SessionStatus::finishedWithErrors, QStringLiteral("<i>refused</i>"), QStringLiteral("Error"),
       true, true, "Close"},
      {SessionStatus::finishedWithErrors, std::nullopt, QStringLiteral("Error"), true, false,
       "Close"},
      {SessionStatus::sending, std::nullopt, QString(), false, false, "Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    openSession(c.status, c.error, target);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(fixture.navigator().top()->name(), QStringLiteral("sendStatus"));
    auto* line = onPage<QLabel>("sendStatusText");
    EXPECT_EQ(line->isVisible(), !c.line.isEmpty());
    if (!c.line.isEmpty()) {
      EXPECT_EQ(line->text(), c.line);
    }
    EXPECT_EQ(line->styleSheet().contains(QStringLiteral("#ff9800")), c.orange);
    EXPECT_EQ(onPage<QToolButton>("sendErrorInfoButton")->isVisible(), c.info);
    EXPECT_EQ(onPage<QPushButton>("sendPageButton")->text(), c.button);
    // Peer text is shown as it is.
    QLabel* name = nullptr;
    for (auto* label : onPage<QWidget>("targetDeviceTile")->findChildren<QLabel*>()) {
      if (label->text() == displayPeerText(QStringLiteral("<b>x</b>"))) name = label;
    }
    ASSERT_NE(name, nullptr);
    // QLabel::text() returns the raw string even when the tags are rendered, so the match above
    // proves nothing about drawing; the format has to be checked too.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    if (c.info) {
      QTest::mouseClick(onPage<QToolButton>("sendErrorInfoButton"), Qt::LeftButton);
      // The dialog is now the top route, so its content is read from that route's widget and not
      // through onPage.
      ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("errorDialog"));
      EXPECT_EQ(fixture.navigator()
                    .top()
                    ->widget()
                    ->findChild<QLabel*>(QStringLiteral("dialogContent"))
                    ->text(),
                QStringLiteral("<i>refused</i>"));
      fixture.navigator().maybePop();
    }
    // Takes the status page off so that the next row starts from the first route. Its session
    // stays in the state.
    fixture.navigator().popUntil(fixture.navigator().first());
    drainEvents();
  }
}

// In the smallest window a long alias is drawn at a readable size and cut, not shrunk until
// nobody can read it; the tile stays inside the window.
TEST_F(SendPageTest, ALongAliasIsCutAtAReadableSizeInTheSmallestWindow) {
  fixture.window->resize(400, 500);
  Device target;
  target.ip = QStringLiteral("127.0.0.1");
  target.port = 53317;
  target.deviceModel = QStringLiteral("Linux");
  // 197 characters: 47 of words with spaces to break at, then 150 with no break at all.
  target.alias =
      QStringLiteral("A device whose owner gave it a very long alias ") + QString(150, u'x');
  openSession(SessionStatus::waiting, std::nullopt, target);
  ASSERT_NE(page(), nullptr);
  auto* tile = onPage<QWidget>("targetDeviceTile");
  auto* title = tile->findChild<FittedLabel*>(QStringLiteral("deviceTitle"));
  ASSERT_NE(title, nullptr);
  // text() must keep the whole alias; only the drawing is cut, which isElided reports.
  EXPECT_EQ(title->text(), displayPeerText(target.alias));
  EXPECT_TRUE(title->isElided());
  // Some shrinking is allowed: the short alias below is drawn at 20, and 14 is the floor.
  EXPECT_GE(title->shownPixelSize(), 14);
  // Maps the tile's right edge into window coordinates. A tile 370 wide that starts at 15 would
  // give 385, inside a width of 400.
  EXPECT_LE(tile->mapTo(fixture.window.get(), QPoint(tile->width(), 0)).x(),
            fixture.window->width());
  // A short alias keeps its full size.
  fixture.navigator().popUntil(fixture.navigator().first());
  drainEvents();
  target.alias = QStringLiteral("Desk");
  openSession(SessionStatus::waiting, std::nullopt, target);
  // Looked up again because the earlier title belonged to the page that was just popped.
  title =
      onPage<QWidget>("targetDeviceTile")->findChild<FittedLabel*>(QStringLiteral("deviceTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->isElided());
  EXPECT_EQ(title->shownPixelSize(), 20);
  fixture.navigator().popUntil(fixture.navigator().first());
  drainEvents();
}

enum class Leave { button, escape, serviceRemoval };

TEST_F(SendPageTest, CancelAndEscEachCancelOnceAndTheServiceRemovingThePageCancelsNothing) {
  struct Case {
    Leave how;
    // Cancel requests the receiver must have recorded, exactly.
    std::size_t cancels;
    bool sessionLeft;
  };
  const Case cases[] = {
      {Leave::button, 1, false}, {Leave::escape, 1, false}, {Leave::serviceRemoval, 0, true}};
  // Only Windows has a taskbar button that shows a status.
  const ScopedPlatformOverride windows(PlatformEnvironment{TargetPlatform::Windows, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    // A new receiver for each case starts with no cancels, so the counts below belong to this case
    // alone.
    FakeReceiver receiver(false);
    // The page of the case before goes first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fixture.plugins.taskbar.states.clear();
    const QString id = openSession(SessionStatus::waiting, std::nullopt, receiver.device());
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(fixture.plugins.taskbar.states,
              std::vector<plugins::TaskbarState>{plugins::TaskbarState::indeterminate});
    switch (c.how) {
      case Leave::button:
        QTest::mouseClick(onPage<QPushButton>("sendPageButton"), Qt::LeftButton);
        break;
      case Leave::escape:
        QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
        break;
      case Leave::serviceRemoval:
        // Removes the route through the navigator, with no user action on the page, so the session
        // must stay and no cancel may go out.
        fixture.navigator().popUntil(fixture.navigator().first());
        break;
    }
    drainEvents();
    EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
    EXPECT_EQ(send().state().find(id) != nullptr, c.sessionLeft);
    if (c.cancels > 0) {
      ASSERT_TRUE(
          processEventsUntil([&] { return receiver.state().cancels.size() >= c.cancels; }, 10000));
    }
    // The wait above ends as soon as the first cancel arrives, so a duplicate would show only
    // after this pause. When none is expected, this is the only time given for a wrong one to
    // arrive.
    drainEvents(50);
    EXPECT_EQ(receiver.state().cancels.size(), c.cancels);
    // The taskbar is cleared when the page goes.
    ASSERT_TRUE(processEventsUntil(
        [&] {
          // Deferred deletes wait for control to return to the event loop, which does not happen
          // inside a test body, so each check delivers them itself. back() needs a list that is
          // not empty; the indeterminate state asserted above ensures that.
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return fixture.plugins.taskbar.states.back() == plugins::TaskbarState::none;
        },
        5000));
    // Ends the kept session while its receiver still exists, since the receiver is destroyed at
    // the end of this pass.
    if (c.sessionLeft) send().closeSession(id);
  }
}

TEST_F(SendPageTest, ARefusedRequestShowsItsLineAndCloseEndsTheSession) {
  FakeReceiver receiver(true);
  // Without a scripted answer the receiver would accept the offer.
  receiver.state().prepareAnswers.push_back({403, "{}"});
  auto done = std::make_shared<TaskOutcome<bool>>();
  driveVoidTask(send().startSession(false, {textItem(QStringLiteral("hi"))}, receiver.device()),
                done);
  ASSERT_TRUE(processEventsUntil([&] { return done->done; }, kLongWaitMs));
  drainEvents();
  // The task has ended, yet the page must still be there with the reason; it leaves only with the
  // click on the button.
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(onPage<QLabel>("sendStatusText")->text(),
            QStringLiteral("The recipient has rejected the request."));
  QTest::mouseClick(onPage<QPushButton>("sendPageButton"), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(send().state().empty());
  EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
}

// Three offers are made. The first has no PIN and brings up the plain dialog, the second carries
// 1111 and brings it up again with the invalid text, and the third carries 2222 and is refused
// with 403, which ends the task before any upload.
TEST_F(SendPageTest, AWrongPinAsksAgainWithTheRetryText) {
  FakeReceiver receiver(true);
  receiver.state().prepareAnswers = {
      {401, "{\"message\":\"PIN required\"}"}, {401, "{\"message\":\"Invalid PIN\"}"}, {403, "{}"}};
  auto done = std::make_shared<TaskOutcome<bool>>();
  driveVoidTask(send().startSession(false, {textItem(QStringLiteral("hi"))}, receiver.device()),
                done);
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again);
    ASSERT_TRUE(processEventsUntil(
        [&] {
          return fixture.navigator().top() &&
                 fixture.navigator().top()->name() == QStringLiteral("pinDialog");
        },
        kLongWaitMs));
    QWidget* dialog = fixture.navigator().top()->widget();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("invalidPinText")) != nullptr, again);
    auto* input = dialog->findChild<QLineEdit*>(QStringLiteral("pinInput"));
    QTest::keyClicks(input, again ? QStringLiteral("2222") : QStringLiteral("1111"));
    QTest::keyClick(input, Qt::Key_Return);
    // Lets the answered dialog leave before the next pass waits for a route of the same name.
    drainEvents();
  }
  ASSERT_TRUE(processEventsUntil([&] { return done->done; }, kLongWaitMs));
  ASSERT_EQ(receiver.state().prepares.size(), 3u);
  // Index 0 is the offer sent before a PIN was typed.
  EXPECT_EQ(receiver.state().prepares[1].pin, QStringLiteral("1111"));
  EXPECT_EQ(receiver.state().prepares[2].pin, QStringLiteral("2222"));
  fixture.navigator().popUntil(fixture.navigator().first());
  drainEvents();
}

}  // namespace
}  // namespace bryndle::test
