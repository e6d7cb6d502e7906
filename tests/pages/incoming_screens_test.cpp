/*
 * These tests follow an incoming request from the sender's HTTP call to the status the sender gets
 * back. Each posts a request and waits for its page, which holds the answer open until the user, a
 * service or the sender ends it. Then the test checks the sender's status together with the
 * session, the route stack and the fake clipboard or URL launcher. Text from the sender gets
 * special attention: it is cleaned for display, while copying hands over exactly what was sent.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "common/util/peer_text.h"
#include "pages/incoming_screens_fixture.h"
#include "pages/receive_page.h"

namespace bryndle::test {
namespace {

using nlohmann::ordered_json;

// The ways a waiting request can end on this side. messageClose and copy use buttons of the
// message page, while removedByService takes the page away without any button being pressed.
enum class Decision { accept, decline, escape, messageClose, copy, removedByService };

// One row: what is sent, how it is ended, and what must then hold for the sender's HTTP status,
// the session and the route stack.
struct DecisionCase {
  const char* name;
  bool isMessage;
  Decision decision;
  int peerStatus;
  bool sessionAfter;
  QStringList routesAfter;
};

class DecisionTest : public IncomingScreensTest,
                     public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTest, TheRequestWaitsForTheUserAndGetsTheAnswer) {
  const DecisionCase& c = GetParam();
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")),
                   c.isMessage ? message(QStringLiteral("hello there")) : twoFiles());
  ASSERT_TRUE(waitForRequestPage());
  // Waiting: a second sender is refused meanwhile.
  drainEvents();
  // Pending events were handled first, so an answer given without the user's decision would have
  // had a chance to end the run.
  EXPECT_TRUE(peer->running());
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")), twoFiles())->wait().status,
            409);
  ASSERT_TRUE(session());
  // The refused sender must not have replaced or changed the first session.
  EXPECT_EQ(session()->status, SessionStatus::waiting);

  switch (c.decision) {
    case Decision::accept:
      click(QStringLiteral("receiveAcceptButton"));
      break;
    case Decision::decline:
      click(QStringLiteral("receiveDeclineButton"));
      break;
    case Decision::escape:
      // Pops the page as the Escape key would, instead of pressing a button on it.
      fixture_.navigator().maybePop();
      break;
    case Decision::messageClose:
      click(QStringLiteral("receiveCloseButton"));
      break;
    case Decision::copy:
      click(QStringLiteral("receiveCopyButton"));
      break;
    case Decision::removedByService:
      // Replaces the whole stack, so the request page vanishes without a decision. The sender must
      // still get an answer, which the table expects to be 403.
      fixture_.navigator().replaceAll(fixture_.context->pageRoutes->home(HomeTab::receive));
      break;
  }
  // The answer comes first and the remaining events after it, so that page changes still queued at
  // that moment are done before the routes are compared.
  const CurlResult answer = peer->wait();
  EXPECT_EQ(answer.status, c.peerStatus);
  drainEvents();
  EXPECT_EQ(session() != nullptr, c.sessionAfter);
  EXPECT_EQ(fixture_.routeNames(), c.routesAfter);
  if (c.decision == Decision::copy) {
    EXPECT_EQ(fixture_.plugins.clipboard.written, QStringList{QStringLiteral("hello there")});
    EXPECT_EQ(fixture_.snackbars, QStringList{QStringLiteral("Copied to Clipboard")});
  }
}

const QStringList kHome{QStringLiteral("home")};
// Accepting is the one decision that keeps the session, with the progress page above the request
// page. For a message, Close and Copy both count as received and give 204, whereas Escape refuses
// it with 403 just as it refuses files. The first field becomes the test's name, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Decisions, DecisionTest,
    ::testing::Values(DecisionCase{"Accept",
                                   false,
                                   Decision::accept,
                                   200,
                                   true,
                                   {QStringLiteral("home"), QStringLiteral("receive"),
                                    QStringLiteral("progress")}},
                      DecisionCase{"Decline", false, Decision::decline, 403, false, kHome},
                      DecisionCase{"Escape", false, Decision::escape, 403, false, kHome},
                      DecisionCase{"RemovedByService", false, Decision::removedByService, 403,
                                   false, kHome},
                      DecisionCase{"MessageClose", true, Decision::messageClose, 204, false, kHome},
                      DecisionCase{"MessageCopy", true, Decision::copy, 204, false, kHome},
                      DecisionCase{"MessageEscape", true, Decision::escape, 403, false, kHome}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IncomingScreensTest, TheSendersCancelShowsInPlaceUntilTheUserClosesIt) {
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")), twoFiles());
  ReceivePage* page = waitForRequestPage();
  ASSERT_TRUE(page);
  // The options page and a rename dialog above it go cleanly with the cancel.
  click(QStringLiteral("receiveOptionsButton"));
  auto* options = qobject_cast<ReceiveOptionsPage*>(fixture_.navigator().top()->widget());
  ASSERT_TRUE(options);
  // Opens the rename dialog for the first file, so two routes lie above the request page when the
  // cancel arrives.
  options->editName(0);
  EXPECT_EQ(fixture_.routeNames(),
            (QStringList{"home", "receive", "receiveOptions", "fileNameInput"}));

  // Read from the session on the receiving side, because the first request is still unanswered and
  // its sender has no id yet.
  const QString sessionId = session()->sessionId;
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), sessionId}}),
                 {})
                ->wait()
                .status,
            200);
  drainEvents();
  // The cancel removes the two upper routes but keeps the request page, which now explains what
  // happened. The session stays as well, until the user closes the page.
  EXPECT_EQ(fixture_.routeNames(), (QStringList{"home", "receive"}));
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
  auto* canceled = find<QLabel>(QStringLiteral("receiveCanceledText"));
  ASSERT_TRUE(canceled);
  EXPECT_TRUE(canceled->isVisible());
  EXPECT_EQ(canceled->text(), QStringLiteral("The sender has canceled the request."));
  EXPECT_FALSE(find(QStringLiteral("receiveAcceptButton"))->isVisible());

  click(QStringLiteral("receiveCanceledCloseButton"));
  drainEvents();
  EXPECT_FALSE(session());
  EXPECT_EQ(fixture_.routeNames(), kHome);
  // Lets the first curl run finish before the test ends; its status is not part of this test.
  peer->wait();
}

TEST_F(IncomingScreensTest, ThePageShowsWhoSendsWhatLiterally) {
  // An alias that is valid HTML. If the label read it as rich text, it would show a link named "y"
  // instead of the characters that were sent.
  const QString hostile = QStringLiteral("<a href=file:///x>y</a>");
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")),
                   request({fileJson(QStringLiteral("f1"), QStringLiteral("a.bin"), 1)}, hostile));
  ReceivePage* page = waitForRequestPage();
  ASSERT_TRUE(page);
  auto* name = find<QLabel>(QStringLiteral("receiveSenderName"));
  EXPECT_EQ(name->text(), displayPeerText(hostile));
  // Checked on its own because a QLabel guesses the format by default, and text() would return the
  // same string either way.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSubtitle"))->text(),
            QStringLiteral("wants to send you a file"));
  auto* badge = find<QLabel>(QStringLiteral("receiveAddressBadge"));
  EXPECT_EQ(badge->text(), QStringLiteral("#1"));
  // The badge is a toggle: the first click shows the full address and the second brings the short
  // form back.
  QTest::mouseClick(badge, Qt::LeftButton);
  EXPECT_EQ(badge->text(), QStringLiteral("127.0.0.1"));
  QTest::mouseClick(badge, Qt::LeftButton);
  EXPECT_EQ(badge->text(), QStringLiteral("#1"));
  click(QStringLiteral("receiveDeclineButton"));
  EXPECT_EQ(peer->wait().status, 403);
}

// A peer's alias and file names cannot reorder what is shown: the request page reads the
// real alias and the options page the real extension, each isolated from the text around it.
TEST_F(IncomingScreensTest, HostileNamesShowInTheirRealOrderIsolated) {
  // U+202E makes the text after it run right to left. Unfiltered, the alias would look like
  // "Bobtext", and the file name like "photorcs.png" although it really ends in ".scr".
  const QString alias = QString::fromUtf16(u"Bob\u202etxet");
  const QString fileName = QString::fromUtf16(u"photo\u202egnp.scr");
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")),
                   request({fileJson(QStringLiteral("f1"), fileName, 4)}, alias));
  ASSERT_TRUE(waitForRequestPage());
  // The override is dropped, the other characters keep their order, and the result is wrapped in
  // U+2068 and U+2069, which keep its direction from affecting the text around it.
  const QString shownAlias = QString::fromUtf16(u"\u2068Bobtxet\u2069");
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSenderName"))->text(), shownAlias);
  // The page holds the name in two labels, and both need the same treatment.
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSenderNameCompact"))->text(), shownAlias);

  click(QStringLiteral("receiveOptionsButton"));
  auto* options = qobject_cast<ReceiveOptionsPage*>(fixture_.navigator().top()->widget());
  ASSERT_TRUE(options);
  auto* table = options->findChild<QTableView*>(QStringLiteral("receiveOptionsFiles"));
  ASSERT_TRUE(table);
  const QModelIndex name = table->model()->index(0, ReceiveOptionsModel::nameColumn);
  EXPECT_EQ(name.data(Qt::DisplayRole).toString(), QString::fromUtf16(u"\u2068photognp.scr\u2069"));
  // The tooltip is a second place where the name is shown, so the mark must be gone there too.
  EXPECT_FALSE(name.data(Qt::ToolTipRole).toString().contains(QChar(0x202E)));
  // Only what is shown changes: the selection keeps the name as it was sent.
  EXPECT_EQ(options->model()->statusLine(0), QStringLiteral("Unchanged - 4 B"));
  // Closes the options page; click searches only the top route and would not find the decline
  // button beneath it.
  fixture_.navigator().maybePop();
  click(QStringLiteral("receiveDeclineButton"));
  EXPECT_EQ(peer->wait().status, 403);
}

TEST_F(IncomingScreensTest, AMessageIsShownWithoutHiddenMarksAndCopiedAsItCame) {
  // Shown raw, the end of this address would read "bank.com". The box drops the mark and, unlike
  // the name labels, adds no isolating characters around the text.
  const QString text = QString::fromUtf16(u"see https://example.invalid/\u202emoc.knab");
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")), message(text));
  ASSERT_TRUE(waitForRequestPage());
  EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("receiveMessage"))->toPlainText(),
            QStringLiteral("see https://example.invalid/moc.knab"));
  click(QStringLiteral("receiveCopyButton"));
  EXPECT_EQ(peer->wait().status, 204);
  // The clipboard gets the original string, with the mark still in it.
  EXPECT_EQ(fixture_.plugins.clipboard.written, QStringList{text});
}

TEST_F(IncomingScreensTest, AnyAbsoluteUriIsALinkButOnlySafeSchemesCanBeOpened) {
  struct Case {
    QString text;
    bool link;
    bool openable;
  };
  const std::vector<Case> cases{{QStringLiteral("https://example.org/a?b=c"), true, true},
                                {QStringLiteral("http://host"), true, true},
                                {QStringLiteral("mailto:someone@example.org"), true, true},
                                {QStringLiteral("ftp://example.org/pub/a.txt"), true, true},
                                {QStringLiteral("file:///etc/passwd"), true, false},
                                {QStringLiteral("javascript:alert(1)"), true, false},
                                {QStringLiteral("data:text/html,hello"), true, false},
                                {QStringLiteral("just a sentence"), false, false},
                                {QStringLiteral(" https://example.org"), false, false},
                                {QStringLiteral("https://"), true, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isLink(c.text), c.link) << c.text.toStdString();
    EXPECT_EQ(isOpenableLink(c.text), c.openable) << c.text.toStdString();
  }

  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")),
                   message(QStringLiteral("https://example.org/a")));
  ASSERT_TRUE(waitForRequestPage());
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSubtitle"))->text(),
            QStringLiteral("sent you a link:"));
  click(QStringLiteral("receiveOpenButton"));
  // Opening the link also settles the request: the sender gets 204, as with Close or Copy.
  EXPECT_EQ(peer->wait().status, 204);
  EXPECT_EQ(fixture_.plugins.urlLauncher.launched,
            QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});

  peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")),
              message(QStringLiteral("file:///etc/passwd")));
  ASSERT_TRUE(waitForRequestPage());
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSubtitle"))->text(),
            QStringLiteral("sent you a link:"));
  // The page still calls this message a link but offers no way to open it, which leaves Close or
  // Copy.
  EXPECT_FALSE(find(QStringLiteral("receiveOpenButton"))->isVisible());
  click(QStringLiteral("receiveCloseButton"));
  EXPECT_EQ(peer->wait().status, 204);
}

// A message of megabytes on one line is shown whole, in lines the box can lay out, and copied
// as it came.
TEST_F(IncomingScreensTest, ALongMessageIsShownWholeAndCopiedAsItCame) {
  const QString text = QStringLiteral("word ").repeated(400'000);  // 2 MB on one line
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")), message(text));
  ASSERT_TRUE(waitForRequestPage());
  auto* box = find<QPlainTextEdit>(QStringLiteral("receiveMessage"));
  ASSERT_TRUE(box);
  const QString shown = box->toPlainText();
  // The sent text has no line breaks, so removing those the page added must give it back exactly.
  // This also proves that no space was lost where a line was split.
  EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')), text);
  // 400,000 times the five characters of "word " is 2,000,000, so more than 400 blocks means fewer
  // than 5,000 characters in a block on average.
  EXPECT_GT(box->document()->blockCount(), 400);
  click(QStringLiteral("receiveCopyButton"));
  EXPECT_EQ(peer->wait().status, 204);
  // The copy must come from the message and not from the box, whose text contains the added
  // breaks.
  EXPECT_EQ(fixture_.plugins.clipboard.written, QStringList{text});
}

}  // namespace
}  // namespace bryndle::test
