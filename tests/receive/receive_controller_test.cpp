/*
 * Drives a running receiver through real HTTP requests sent by curl and checks status codes,
 * messages, session state, saved files and history. A typical test starts the server, adjusts the
 * fake host's settings, posts a transfer request, and then uploads with the session id and tokens
 * from the answer. Where the user has to decide, the fake presenter's `onIncoming` stands in for
 * the page and queues the decision. A receiver has one session at a time, so a test that sends
 * several requests must see each session end before the next one.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

#include "receive/receive_fixture.h"
#include "support/log_capture.h"
#include "util/native/file_name_rules.h"

// Transfer requests: the decision, the PIN, favourites, names and the destination.

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

// The parameters are the protocol and whether the v2 paths are used, so the same transfer runs in
// all four combinations.
class WholeTransferTest : public ReceiveTest,
                          public ::testing::WithParamInterface<std::tuple<Peer, bool>> {};

TEST_P(WholeTransferTest, QuickSaveReceivesEveryFileAndClosesTheSession) {
  const auto [peer, v2] = GetParam();
  start(peer);
  host_->settings.quickSave = true;
  // The second file is 307200 bytes and has a folder in its name, so saving it must also create
  // `docs`.
  const QByteArray first("first file\n"), second(300 * 1024, 'x');
  const CurlResult prepared = post(
      prepareUploadUrl(v2),
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), first.size()),
                    fileJson(QStringLiteral("f2"), QStringLiteral("docs/b.bin"), second.size())})));
  ASSERT_EQ(prepared.status, 200) << prepared.body.toStdString();
  const ordered_json answer = prepared.json();
  // A v2 answer puts the tokens under "files" beside the session id, while a v1 answer is the
  // token map itself. The size check of 2 therefore also shows that v1 has no extra entry.
  const ordered_json tokens = v2 ? answer["files"] : answer;
  ASSERT_TRUE(tokens.is_object());
  EXPECT_EQ(tokens.size(), 2u);
  if (v2) {
    ASSERT_TRUE(session());
    EXPECT_EQ(answer["sessionId"].get<std::string>(), session()->sessionId.toStdString());
  } else {
    EXPECT_FALSE(tokens.contains("sessionId"));
  }
  // Copied, because the session is gone by the end of the test, when its progress is looked up by
  // this id.
  const QString sessionId = session()->sessionId;
  EXPECT_EQ(session()->status, SessionStatus::sending);
  // Quick save goes straight to the progress page and never shows the incoming one.
  EXPECT_EQ(presenter_->progress, QStringList{sessionId});
  EXPECT_TRUE(presenter_->incoming.isEmpty());

  const auto tokenOf = [&](const char* id) {
    return QString::fromStdString(tokens[id].get<std::string>());
  };
  CurlResult sent = upload(uploadUrl(sessionId, QStringLiteral("f1"), tokenOf("f1"), v2),
                           writeSource(QStringLiteral("a"), first));
  EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
  EXPECT_EQ(sent.body, QByteArray("{}"));
  // One of two files is done, so the session has to stay open for the other.
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->status, FileStatus::finished);
  EXPECT_EQ(session()->status, SessionStatus::sending);  // one file still to come

  sent = upload(uploadUrl(sessionId, QStringLiteral("f2"), tokenOf("f2"), v2),
                writeSource(QStringLiteral("b"), second));
  EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
  // The session may close after the upload's answer has reached curl, so the test has to run the
  // event loop until it does.
  ASSERT_TRUE(processEventsUntil([&] { return !session(); }, kWaitMs));  // quick save closes it
  EXPECT_EQ(presenter_->home, 1);
  // The helper sorts its result, so this comparison does not depend on the order of the directory
  // listing.
  EXPECT_EQ(filesInDestination(),
            (QStringList{QStringLiteral("a.txt"), QStringLiteral("docs/b.bin")}));
  QFile saved(QDir(destination_).filePath(QStringLiteral("docs/b.bin")));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), second);
  ASSERT_EQ(host_->history.size(), 2u);
  // History entries follow the order of the uploads, so index 1 is the second file. Its name keeps
  // the folder part.
  EXPECT_EQ(host_->history[1].fileName, QStringLiteral("docs/b.bin"));
  EXPECT_EQ(host_->history[1].fileSize, second.size());
  EXPECT_EQ(host_->history[1].path, QDir(destination_).filePath(QStringLiteral("docs/b.bin")));
  EXPECT_FALSE(host_->history[1].isMessage);
  EXPECT_EQ(progress_.state().value(sessionId).size(), 0);  // removed with the session
}

INSTANTIATE_TEST_SUITE_P(Peers, WholeTransferTest,
                         ::testing::Combine(::testing::Values(Peer::http, Peer::https),
                                            ::testing::Bool()));

TEST_F(ReceiveTest, TheUserDecidesWhileTheRequestWaits) {
  start(Peer::https);
  // Declined: 403 and the session is gone, so the next request is asked again.
  presenter_->onIncoming = [this](const QString&) {
    // The zero timer queues the decision on the event loop, so it runs after the presenter's call
    // has returned, as a user's click would. The other tests that decide from `onIncoming` do the
    // same.
    QTimer::singleShot(0, [this] { service_->declineFileRequest(); });
  };
  const QByteArray body =
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)}));
  CurlResult result = post(prepareUploadUrl(), body);
  EXPECT_EQ(result.status, 403);
  EXPECT_EQ(result.json()["message"], "File request declined by recipient");
  EXPECT_FALSE(session());
  EXPECT_EQ(presenter_->raised, 1);

  // Accepted with a renamed file through the page's selection.
  presenter_->onIncoming = [this](const QString&) {
    // The selection must be filled before the accept runs, because `acceptFromPage` takes the
    // files and their new names from it.
    selection_.setFiles(std::vector<FileDto>{
        FileDto{.id = QStringLiteral("f1"), .fileName = QStringLiteral("renamed.txt")}});
    QTimer::singleShot(0, [this] { service_->receiveController().acceptFromPage(); });
  };
  result = post(prepareUploadUrl(), body);
  ASSERT_EQ(result.status, 200);
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->desiredName,
            QStringLiteral("renamed.txt"));
  // Still one after two requests: the declined one never opened the progress page.
  EXPECT_EQ(presenter_->progress.size(), 1);
  // Without this the accepted session would stay open and the next request would be refused as
  // busy.
  service_->closeSession();

  // A session closed while its request waits answers that request.
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->closeSession(); });
  };
  result = post(prepareUploadUrl(), body);
  EXPECT_EQ(result.status, 500);
  EXPECT_EQ(result.json()["message"], "Server is in invalid state");
  // So does stopping the server.
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->stopServer(); });
  };
  result = post(prepareUploadUrl(), body);
  // Only success is ruled out, so it does not matter whether an error answer still gets out while
  // the server stops.
  EXPECT_NE(result.status, 200);
  EXPECT_FALSE(service_->state());
}

TEST_F(ReceiveTest, ABusyReceiverAnswers409BeforeLookingAtThePin) {
  start(Peer::http);
  // Settings on the fake host may change after `start`; the next request already sees them.
  host_->settings.receivePin = QStringLiteral("1234");
  const QByteArray body =
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)}));
  // The request is started without waiting for it, so it stays open while the second one is sent.
  // The `{}` is the `bool v2` argument and means false: this request takes the v1 path and the
  // second one the v2 path.
  auto waiting =
      startPost(prepareUploadUrl({}, {{QStringLiteral("pin"), QStringLiteral("1234")}}), body);
  // The second request may go out only once the first one holds the session, or the two would race
  // for it.
  ASSERT_TRUE(processEventsUntil([&] { return !presenter_->incoming.isEmpty(); }, kWaitMs));
  const CurlResult busy =
      post(prepareUploadUrl(true, {{QStringLiteral("pin"), QStringLiteral("wrong")}}), body);
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.json()["message"], "Blocked by another session");
  // The second request carried a wrong PIN, yet no attempt was counted, so the busy check came
  // first.
  EXPECT_EQ(service_->state()->pinAttempts.size(), 0u);
  // An empty map accepts the request but selects none of its files. The sender then has nothing to
  // upload, gets 204 without a body, and no session is left behind.
  service_->acceptFileRequest({});
  const CurlResult accepted = waiting->wait();
  EXPECT_EQ(accepted.status, 204);  // accepted with no file
  EXPECT_TRUE(accepted.body.isEmpty());
  EXPECT_FALSE(session());
}

TEST_F(ReceiveTest, PinAttemptsCountPerAddressUntilARestart) {
  start(Peer::http);
  host_->settings.receivePin = QStringLiteral("1234");
  // Only a request that passes the PIN check gets this far, so a 403 below means that the PIN was
  // accepted.
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->declineFileRequest(); });
  };
  const QByteArray body =
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)}));
  const auto withPin = [this](const QString& pin) {
    return prepareUploadUrl(true, {{QStringLiteral("pin"), pin}});
  };

  // The steps share one counter on the server, so their order is part of the test.
  struct Step {
    QString url;
    int status;
    const char* message;
  };
  // The count goes 0, 0, 1, 2, 3: the third wrong PIN is itself answered with 429. After that even
  // the right PIN is refused, and it does not raise the count.
  const std::vector<Step> steps{
      {prepareUploadUrl(), 401, "Invalid pin."},  // missing: not counted
      {withPin(QString()), 401, "Invalid pin."},  // empty: not counted
      {withPin(QStringLiteral("1")), 401, "Invalid pin."},
      {withPin(QStringLiteral("2")), 401, "Invalid pin."},
      {withPin(QStringLiteral("3")), 429, "Too many attempts."},
      {withPin(QStringLiteral("1234")), 429, "Too many attempts."},
  };
  for (const Step& step : steps) {
    const CurlResult result = post(step.url, body);
    EXPECT_EQ(result.status, step.status) << step.url.toStdString();
    EXPECT_EQ(result.json()["message"], step.message) << step.url.toStdString();
  }
  // Six requests came from this address, but only the three wrong, non-empty PINs were counted.
  EXPECT_EQ(*service_->state()->pinAttempts.find(QStringLiteral("127.0.0.1")), 3);

  // Another address still gets through with the right PIN (and is declined by the user).
  const CurlResult other =
      post(withPin(QStringLiteral("1234")), body, true, QStringLiteral("127.0.0.2"));
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(other.json()["message"], "File request declined by recipient");

  // Port 0 lets the system choose again, so `port_` has to be read anew before `url` can build a
  // working address.
  service_->restartServer(QStringLiteral("Receiver"), false, 0);
  port_ = service_->state()->httpServer->port();
  // A 401 instead of 429 shows that the restart dropped the old count.
  EXPECT_EQ(post(prepareUploadUrl(), body).status, 401);
}

TEST_F(ReceiveTest, RefusesMalformedRequests) {
  start(Peer::http);
  struct Case {
    QByteArray body;
    const char* message;
  };
  // The third body is valid JSON, but its file entry has nothing except an id, which counts as
  // malformed. The fourth is well formed with an empty file map and gets a message of its own.
  const std::vector<Case> cases{
      {"[]", "Request body malformed"},
      {"not json", "Request body malformed"},
      {R"({"info":{"alias":"x"},"files":{"a":{"id":"a"}}})", "Request body malformed"},
      {R"({"info":{"alias":"x"},"files":{}})", "Request must contain at least one file"},
  };
  for (const Case& c : cases) {
    const CurlResult result = post(prepareUploadUrl(), c.body);
    EXPECT_EQ(result.status, 400) << c.body.toStdString();
    EXPECT_EQ(result.json()["message"], c.message) << c.body.toStdString();
  }
  // A refused request must not leave a session behind, as that would block the next sender.
  EXPECT_FALSE(session());
}

TEST_F(ReceiveTest, AMessageIsNeverQuickSavedAndIsKeptInTheHistory) {
  start(Peer::http);
  // Quick save is on to show that a message still goes to the user. Without the accept queued
  // below, the request would wait for a decision.
  host_->settings.quickSave = true;
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->receiveController().acceptFromPage(); });
  };
  // A message is a single text file whose text travels in the preview. The size is 6 because each
  // of the three letters takes two bytes in UTF-8.
  const CurlResult result =
      post(prepareUploadUrl(), dump(request({fileJson(QStringLiteral("m"), QStringLiteral("m.txt"),
                                                      6, QStringLiteral("text/plain"),
                                                      QStringLiteral("\u00e9\u00e9\u00e9"))})));
  // The text came with the request, so there is nothing to upload and the accept ends the session
  // at once.
  EXPECT_EQ(result.status, 204);
  ASSERT_EQ(host_->history.size(), 1u);
  EXPECT_TRUE(host_->history[0].isMessage);
  // For a message the history holds the text itself in place of the file name.
  EXPECT_EQ(host_->history[0].fileName, QStringLiteral("\u00e9\u00e9\u00e9"));
  EXPECT_EQ(host_->history[0].fileSize, 6);
  EXPECT_EQ(host_->history[0].fileType, FileType::text);
  EXPECT_FALSE(session());
}

// The two flags are whether the sender announces its own fingerprint and whether it presents its
// certificate.
class FavoriteTest : public ReceiveTest,
                     public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// Over HTTPS a favourite is matched only by the certificate that the client presents.
TEST_P(FavoriteTest, FavouritesAreMatchedByTheClientCertificate) {
  const auto [announceOwnFingerprint, presentCertificate] = GetParam();
  start(Peer::https);
  host_->settings.quickSaveFromFavorites = true;
  // Both fingerprints are favourites, so announcing "other-fp" names a real entry. What must stop
  // the quick save then is the missing proof, not an unknown name.
  host_->favorites.insert(clientFingerprint(), QStringLiteral("My laptop"));
  host_->favorites.insert(QStringLiteral("other-fp"), QStringLiteral("Other"));
  // A sender that is not matched as a favourite reaches the user, who declines. That gives the 403
  // expected below.
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->declineFileRequest(); });
  };
  const QString announced =
      announceOwnFingerprint ? clientFingerprint() : QStringLiteral("other-fp");
  QString seenAlias;
  // The alias is recorded while the session exists, because a declined session is already gone
  // when `post` returns.
  const auto connection =
      service_->watch(service_.get(), [&](const std::optional<ServerState>& state) {
        if (state && state->session) seenAlias = state->session->senderAlias;
      });
  const CurlResult result =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)}, announced)),
           presentCertificate);
  // The callback writes to a local variable, so it must not outlive this test body.
  QObject::disconnect(connection);
  // Only one of the four combinations counts as proven. Announcing "other-fp" with the client's
  // certificate fails because the two do not match, and the sender then keeps the alias it gave
  // itself.
  const bool proven = announceOwnFingerprint && presentCertificate;
  EXPECT_EQ(result.status, proven ? 200 : 403);
  EXPECT_EQ(seenAlias, proven ? QStringLiteral("My laptop") : QStringLiteral("Sender"));
}

INSTANTIATE_TEST_SUITE_P(Certificates, FavoriteTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(ReceiveTest, UploadChecksRunInOrder) {
  start(Peer::http);
  host_->settings.quickSave = true;
  const QString source = writeSource(QStringLiteral("x"), "xyz");
  // None of these values is valid, but without a session the answer is 409 before they matter.
  CurlResult result =
      upload(uploadUrl(QStringLiteral("s"), QStringLiteral("f1"), QStringLiteral("t")), source);
  EXPECT_EQ(result.status, 409);
  EXPECT_EQ(result.json()["message"], "No session");

  const CurlResult prepared =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString token = QString::fromStdString(prepared.json()["files"]["f1"].get<std::string>());

  const auto v2Upload = url(QStringLiteral("/api/skiffra/v2/upload"));
  // An empty `source` leaves the sender's address at curl's default.
  struct Case {
    QString url;
    QString source;
    int status;
    QString message;
  };
  // Each case departs from a valid upload in one respect: the address, a missing session id, a
  // wrong session id, a wrong token or an unknown file. An unknown file gets the same answer as a
  // wrong token.
  const std::vector<Case> cases{
      {uploadUrl(sessionId, QStringLiteral("f1"), token), QStringLiteral("127.0.0.2"), 403,
       QStringLiteral("Invalid IP address: 127.0.0.2")},
      {url(QStringLiteral("/api/skiffra/v2/upload"),
           {{QStringLiteral("fileId"), QStringLiteral("f1")}, {QStringLiteral("token"), token}}),
       QString(), 400, QStringLiteral("Missing parameters")},
      {uploadUrl(QStringLiteral("wrong"), QStringLiteral("f1"), token), QString(), 403,
       QStringLiteral("Invalid session id")},
      {uploadUrl(sessionId, QStringLiteral("f1"), QStringLiteral("wrong")), QString(), 403,
       QStringLiteral("Invalid token")},
      {uploadUrl(sessionId, QStringLiteral("nope"), token), QString(), 403,
       QStringLiteral("Invalid token")},
  };
  for (const Case& c : cases) {
    // Calls `curl` directly because `upload` has no argument for the source address.
    result = curl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"), source},
                  c.url, true, c.source)
                 ->wait();
    EXPECT_EQ(result.status, c.status) << c.url.toStdString();
    EXPECT_EQ(result.json()["message"], c.message.toStdString()) << c.url.toStdString();
  }
  // The "1.0" path needs no session id.
  result = upload(uploadUrl(QString(), QStringLiteral("f1"), token, false), source);
  // The five refusals before this neither used up the token nor ended the session.
  EXPECT_EQ(result.status, 200) << result.body.toStdString();
  EXPECT_TRUE(filesInDestination().contains(QStringLiteral("a.txt")));
}

// A transfer request near the body cap takes a while to decode; other devices are served
// meanwhile. The decoding is held until a cancel from another process has been answered: had
// the request been decoded on the event loop, the cancel would have waited for it, found its
// session and ended it.
TEST_F(ReceiveTest, AHugeTransferRequestDoesNotHoldUpOtherDevices) {
  std::vector<std::function<void()>> heldDecoding;
  // Must be set before `start`, which hands the runner to the controller. It only stores the work,
  // so nothing is decoded until the test says so.
  backgroundRunner_ = [&heldDecoding](std::function<void()> work) {
    heldDecoding.push_back(std::move(work));
  };
  start(Peer::http);
  // The file map is written as text, entry by entry, with a comma before each one except the
  // first.
  QByteArray files;
  for (int i = 0; i < 120000; ++i) {
    const QByteArray id = "file-" + QByteArray::number(i);
    files += (i == 0 ? "" : ",") + ('"' + id + "\":{\"id\":\"" + id + "\",\"fileName\":\"folder/" +
                                    id + ".jpg\",\"size\":12345,\"fileType\":\"image/jpeg\"}");
  }
  ordered_json head = request({});
  // The empty file map is removed and the closing brace cut off, so that the handmade map can be
  // appended. The result has the form {"info":{...},"files":{...}}.
  head.erase("files");
  QByteArray body = dump(head);
  body.chop(1);
  body += ",\"files\":{" + files + "}}";
  // A body over the cap would not be a valid test of decoding, so the generated size is checked
  // first.
  ASSERT_LT(body.size(), http_limits::kMaxJsonBodyBytes);

  RawClient sender(port_);
  ASSERT_TRUE(sender.connected());
  // The content length covers the whole body but the last byte is held back, so the server cannot
  // regard the request as complete yet.
  sender.send("POST /api/skiffra/v2/prepare-upload HTTP/1.1\r\nhost: x\r\ncontent-length: " +
              QByteArray::number(body.size()) + "\r\n\r\n" + body.chopped(1));
  ASSERT_TRUE(processEventsUntil([&] { return sender.socket().bytesToWrite() == 0; }, kWaitMs));
  // Leaves the server time to read the large part, so that the last byte alone completes the
  // request.
  drainEvents(200);
  sender.send(body.right(1));
  // From here on the decoding has been handed over but has not run.
  ASSERT_TRUE(processEventsUntil([&] { return !heldDecoding.empty(); }, kWaitMs));
  auto cancel = startPost(url(QStringLiteral("/api/skiffra/v2/cancel"),
                              {{QStringLiteral("sessionId"), QStringLiteral("x")}}),
                          {});
  const CurlResult cancelled = cancel->wait();
  // No session exists while the decoding is held, so the cancel finds nothing to end and is
  // refused.
  EXPECT_EQ(cancelled.status, 403);
  EXPECT_EQ(cancelled.json()["message"], "No permission");
  // The request itself goes on to the user, once decoded; that takes a long time under the
  // sanitizers on a busy machine.
  ASSERT_EQ(heldDecoding.size(), 1u);
  // The held work now runs on a pool thread, away from the event loop that the next line keeps
  // going.
  QThreadPool::globalInstance()->start(std::move(heldDecoding.front()));
  ASSERT_TRUE(processEventsUntil([&] { return session() != nullptr; }, 3 * kWaitMs));
  EXPECT_EQ(session()->status, SessionStatus::waiting);
  // All 120000 entries arrived as separate files, so none was lost or merged.
  EXPECT_EQ(session()->files.size(), 120000u);
  // The sender's request is still open and is answered only by this decision.
  service_->declineFileRequest();
  const auto answer = sender.response();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
}

// Whatever the sender names a file, nothing is written outside the destination.
TEST_F(ReceiveTest, HostileFileNamesStayInsideTheDestination) {
  start(Peer::http);
  host_->settings.quickSave = true;
  // The names cover parent steps, absolute paths, backslashes and drive letters, an embedded NUL,
  // a name of 304 bytes, reserved device names and trailing dots or spaces. `QStringLiteral` takes
  // its length from the literal, so the NUL stays inside the name instead of ending it.
  const std::vector<QString> names{
      QStringLiteral("../escape.txt"),
      QStringLiteral("../../escape2.txt"),
      QStringLiteral("sub/../../escape3.txt"),
      QStringLiteral("/etc/absolute.txt"),
      QStringLiteral("..\\backslash.txt"),
      QStringLiteral("C:\\Windows\\drive.txt"),
      QStringLiteral("nul\u0000byte.txt"),
      QString(300, QLatin1Char('n')) + QStringLiteral(".txt"),
      QStringLiteral("CON.log"),
      QStringLiteral("aux"),
      QStringLiteral(".."),
      QStringLiteral("a:b?.txt"),
      QStringLiteral("notes. "),
  };
  std::vector<ordered_json> files;
  // The ids f0, f1 and so on are plain, so the names are the only unusual part of the request.
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.push_back(fileJson(QStringLiteral("f%1").arg(i), names[i], 4));
  }
  const CurlResult prepared = post(prepareUploadUrl(), dump(request(files)));
  // Odd names do not make the request fail as a whole; each file is settled at its own upload.
  ASSERT_EQ(prepared.status, 200) << prepared.body.toStdString();
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString source = writeSource(QStringLiteral("hostile"), "data");
  int saved = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const QString id = QStringLiteral("f%1").arg(i);
    const QString token =
        QString::fromStdString(prepared.json()["files"][id.toStdString()].get<std::string>());
    const CurlResult result = upload(uploadUrl(sessionId, id, token), source);
    // A file is either saved under a changed name or fails on its own with 500, and the others go
    // on.
    EXPECT_TRUE(result.status == 200 || result.status == 500) << names[i].toStdString();
    if (result.status == 200) ++saved;
  }
  // Apart from the inbox, the root may hold only what the fixture writes there: upload sources,
  // request bodies and curl's answers.
  for (const QString& file : filesBelowRoot()) {
    EXPECT_TRUE(
        file.startsWith(QStringLiteral("inbox/")) || file.startsWith(QStringLiteral("source-")) ||
        file.startsWith(QStringLiteral("request-")) || file.startsWith(QStringLiteral("answer-")))
        << file.toStdString();
  }
  for (const QString& file : filesInDestination()) {
    for (const QString& segment : file.split(QLatin1Char('/'))) {
      // The limit is measured in UTF-8 bytes, not characters, so a name in a script with longer
      // encodings reaches it sooner.
      EXPECT_LE(segment.toUtf8().size(), 255);
      EXPECT_FALSE(segment.contains(QLatin1Char('\\')));
    }
  }
  // Equal numbers show that no saved file replaced another and that a failed one left nothing
  // behind.
  EXPECT_EQ(filesInDestination().size(), saved);
  EXPECT_GE(saved, 8);
  // "CON.log" becomes "_.log", and in "a:b?.txt" each forbidden character turns into an
  // underscore.
  EXPECT_TRUE(filesInDestination().contains(QStringLiteral("_.log")));
  EXPECT_TRUE(filesInDestination().contains(QStringLiteral("a_b_.txt")));
}

// A destination that does not exist yet (a fresh account has no Downloads folder) is made
// when the session starts; one that cannot be used fails the request as a failed save does,
// tells the user which folder, and the next request works once the cause is gone.
TEST_F(ReceiveTest, TheDestinationIsMadeAtTheStartOrTheRequestFailsNamingIt) {
  host_->settings.quickSave = true;
  start(Peer::http);
  // Neither `home` nor `Downloads` exists, so the parent has to be made as well.
  const QString missing = root_.filePath(QStringLiteral("home/Downloads"));
  // A regular file will stand at this path, so no folder can be made there or below it.
  const QString blocked = root_.filePath(QStringLiteral("blocked"));
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a file, not a folder");
  }
  struct Case {
    const char* what;
    QString destination;
    int status;
  };
  const Case cases[] = {
      {"missing with its parent", missing, 200},
      {"a file in the way", blocked, 500},
      {"below a file", blocked + QStringLiteral("/inner"), 500},
  };
  int fileNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The presenter collects failures across requests, and each failing case expects exactly one.
    presenter_->failures.clear();
    host_->settings.destination = c.destination;
    const QString fileId = QStringLiteral("f%1").arg(++fileNumber);
    const QByteArray content("hello");
    const CurlResult prepared =
        post(prepareUploadUrl(),
             dump(request({fileJson(fileId, QStringLiteral("a.txt"), content.size())})));
    ASSERT_EQ(prepared.status, c.status) << prepared.body.toStdString();
    if (c.status != 200) {
      EXPECT_EQ(prepared.json()["message"],
                "Could not save file. Check receiving device for more information.");
      ASSERT_EQ(presenter_->failures.size(), 1);
      // The path of the "below a file" case begins with `blocked`, so one check serves both
      // failing cases.
      EXPECT_TRUE(presenter_->failures.front().contains(QDir::cleanPath(blocked)))
          << presenter_->failures.front().toStdString();
      EXPECT_FALSE(session());
      // The failed request gave out no tokens, so there is nothing to upload.
      continue;
    }
    EXPECT_TRUE(QFileInfo(missing).isDir());
    const QString sessionId =
        QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
    const QString token =
        QString::fromStdString(prepared.json()["files"][fileId.toStdString()].get<std::string>());
    EXPECT_EQ(upload(uploadUrl(sessionId, fileId, token), writeSource(QStringLiteral("a"), content))
                  .status,
              200);
    // The next case needs a free receiver; while this session is open it would be answered with
    // 409.
    ASSERT_TRUE(processEventsUntil([this] { return !session(); }, kWaitMs));
    EXPECT_TRUE(QFileInfo(missing + QStringLiteral("/a.txt")).isFile());
  }
  // The cause gone, the next request goes through.
  ASSERT_TRUE(QFile::remove(blocked));
  // The destination is the path just freed, which shows that the earlier failure left nothing that
  // blocks it.
  host_->settings.destination = blocked;
  const CurlResult next =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("n"), QStringLiteral("n.txt"), 1)})));
  EXPECT_EQ(next.status, 200) << next.body.toStdString();
  EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST_F(ReceiveTest, ACancelWithoutAReceiveSessionGoesToOurSendSessions) {
  start(Peer::http);
  // A v2 cancel without a session id is refused before the host is asked. It therefore does not
  // appear in `sendCancels`, which holds two entries after three requests.
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"))).status, 403);  // no session id
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), QStringLiteral("r1")}}))
                .status,
            403);
  // From here the fake host reports that it ended a send session, which turns the answer into 200.
  host_->sendSessionCancellable = true;
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v1/cancel"))).status, 200);
  ASSERT_EQ(host_->sendCancels.size(), 2u);
  EXPECT_EQ(host_->sendCancels[0].first, QStringLiteral("r1"));
  // The v1 cancel carries no session id, so the host gets none and has only the sender's address
  // to go by.
  EXPECT_EQ(host_->sendCancels[1].first, std::nullopt);
  EXPECT_EQ(host_->sendCancels[1].second, QStringLiteral("127.0.0.1"));
}

// A "1.0" sender cancels while the user still decides: no session id is needed, the pages
// above the receive page close, and the request is answered once the user closes the page.
TEST_F(ReceiveTest, ALegacySenderCancelsAWaitingRequest) {
  start(Peer::http);
  // `onIncoming` is not set, so nobody decides and the request stays open until the page is closed
  // below.
  auto waiting =
      startPost(prepareUploadUrl(false),
                dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)},
                             QStringLiteral("fp"), QStringLiteral("1.0"))));
  ASSERT_TRUE(processEventsUntil([&] { return !presenter_->incoming.isEmpty(); }, kWaitMs));
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v1/cancel"))).status, 200);
  // The session stays, marked as cancelled, so that the page can still show what happened.
  EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
  EXPECT_EQ(presenter_->closedAbove, 1);
  // The cancel was a request of its own; the transfer request has not been answered yet.
  EXPECT_TRUE(waiting->running());
  service_->closeSession();
  const CurlResult answered = waiting->wait();
  EXPECT_EQ(answered.status, 500);
  EXPECT_EQ(answered.json()["message"], "Server is in invalid state");
}

TEST_F(ReceiveTest, TheOptionsPageChangesTheDestinationWhileTheRequestWaits) {
  start(Peer::http);
  // The folder lies inside the inbox but is not the destination from the settings, so a file found
  // there proves the change took effect.
  const QString other = root_.filePath(QStringLiteral("inbox/elsewhere"));
  ASSERT_TRUE(QDir().mkpath(other));
  presenter_->onIncoming = [this, other](const QString&) {
    QString windowsForm = other;
    // Hands the path over with backslashes; the session is expected to hold it with forward
    // slashes again.
    windowsForm.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Both options are set while the session waits, before the queued accept runs, since the
    // accepted transfer has to use them.
    service_->setSessionDestinationDir(windowsForm);
    service_->setSessionSaveToGallery(true);
    QTimer::singleShot(0, [this] {
      // The map goes from file id to the name to save under, so "p.jpg" is stored as "photo.jpg".
      service_->acceptFileRequest({{QStringLiteral("f1"), QStringLiteral("photo.jpg")}});
    });
  };
  const CurlResult prepared =
      post(prepareUploadUrl(), dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("p.jpg"),
                                                      3, QStringLiteral("image/jpeg"))})));
  ASSERT_EQ(prepared.status, 200);
  EXPECT_EQ(session()->destinationDirectory, other);
  EXPECT_TRUE(session()->saveToGallery);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString token = QString::fromStdString(prepared.json()["files"]["f1"].get<std::string>());
  EXPECT_EQ(upload(uploadUrl(sessionId, QStringLiteral("f1"), token),
                   writeSource(QStringLiteral("p"), "jpg"))
                .status,
            200);
  // No gallery on this platform: the file stays in the folder, with its path recorded.
  EXPECT_TRUE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("photo.jpg"))));
  // Quick save did not take this request, so the finished session stays open and its files can
  // still be inspected.
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->path,
            QDir(other).filePath(QStringLiteral("photo.jpg")));
  EXPECT_EQ(session()->status, SessionStatus::finished);
}

}  // namespace
}  // namespace bryndle
