#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

#include "receive/receive_test_support.h"
#include "support/log_capture.h"
#include "util/native/file_name_rules.h"

namespace bryndle {
namespace {

using namespace bryndle::test;
using nlohmann::ordered_json;

enum class Peer { http, https };

// A receiver on 127.0.0.1 with fakes for the application around it; curl is the sender.
class ReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    destination_ = root_.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkpath(destination_));
    host_ = std::make_shared<FakeReceiveHost>();
    host_->settings.destination = destination_;
    presenter_ = std::make_shared<FakePresenter>();
  }

  void TearDown() override {
    service_.reset();
    saver_.reset();
  }

  void start(Peer peer, std::unique_ptr<FileSaver> saver = nullptr) {
    https_ = peer == Peer::https;
    saver_ = saver ? std::move(saver) : std::make_unique<FileSaver>();
    ServerService::Dependencies dependencies =
        testServerDependencies(progress_, selection_, *saver_);
    dependencies.receiveHost = host_;
    dependencies.receivePresenter =
        headless_ ? std::shared_ptr<ReceivePresenter>(headless_) : presenter_;
    dependencies.serverLimits = serverLimits_;
    service_ = std::make_unique<ServerService>(std::move(dependencies));
    if (headless_) headless_->setController(&service_->receiveController());
    if (backgroundRunner_) service_->receiveController().setBackgroundRunner(backgroundRunner_);
    ASSERT_TRUE(service_->startServer(QStringLiteral("Receiver"), https_, 0));
    port_ = service_->state()->httpServer->port();
  }

  QString url(const QString& path, const QList<std::pair<QString, QString>>& query = {}) const {
    QString text =
        (https_ ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
        QString::number(port_) + path;
    for (qsizetype i = 0; i < query.size(); ++i) {
      text += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + query[i].first + QLatin1Char('=') +
              QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    return text;
  }

  // withCertificate: present the test client's certificate over HTTPS.
  std::unique_ptr<CurlRun> curl(QStringList arguments, const QString& target,
                                bool withCertificate = true, const QString& sourceAddress = {}) {
    if (https_) {
      arguments << QStringLiteral("--insecure");
      if (withCertificate) {
        arguments << QStringLiteral("--cert") << clientTestIdentity().certificatePath
                  << QStringLiteral("--key") << clientTestIdentity().keyPath;
      }
    }
    if (!sourceAddress.isEmpty()) arguments << QStringLiteral("--interface") << sourceAddress;
    arguments << target;
    return std::make_unique<CurlRun>(arguments,
                                     root_.filePath(QStringLiteral("answer-%1").arg(++runs_)));
  }

  CurlResult post(const QString& target, const QByteArray& body = {}, bool withCertificate = true,
                  const QString& sourceAddress = {}) {
    return startPost(target, body, withCertificate, sourceAddress)->wait();
  }

  std::unique_ptr<CurlRun> startPost(const QString& target, const QByteArray& body,
                                     bool withCertificate = true,
                                     const QString& sourceAddress = {}) {
    const QString bodyPath = root_.filePath(QStringLiteral("request-%1").arg(++runs_));
    QFile file(bodyPath);
    file.open(QIODevice::WriteOnly);
    file.write(body);
    file.close();
    return curl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("--data-binary"),
                 QLatin1Char('@') + bodyPath},
                target, withCertificate, sourceAddress);
  }

  // Streams the file from disk as the body (curl does not load it into memory).
  CurlResult upload(const QString& target, const QString& path) {
    return curl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"), path,
                 QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream")},
                target)
        ->wait();
  }

  QString clientFingerprint() const {
    return certificateFingerprint(QSslCertificate(clientTestIdentity().certificatePem));
  }

  static ordered_json fileJson(const QString& id, const QString& name, qint64 size,
                               const QString& type = QStringLiteral("application/octet-stream"),
                               std::optional<QString> preview = std::nullopt) {
    ordered_json file{{"id", id.toStdString()},
                      {"fileName", name.toStdString()},
                      {"size", size},
                      {"fileType", type.toStdString()}};
    if (preview) file["preview"] = preview->toStdString();
    return file;
  }

  ordered_json request(std::vector<ordered_json> files,
                       const QString& fingerprint = QStringLiteral("sender-fp"),
                       const QString& version = QStringLiteral("2.1")) const {
    ordered_json map = ordered_json::object();
    for (const auto& file : files) map[file["id"].get<std::string>()] = file;
    return ordered_json{{"info",
                         {{"alias", "Sender"},
                          {"version", version.toStdString()},
                          {"deviceModel", "Test"},
                          {"deviceType", "desktop"},
                          {"fingerprint", fingerprint.toStdString()},
                          {"port", 53317},
                          {"protocol", https_ ? "https" : "http"},
                          {"download", false}}},
                        {"files", map}};
  }

  static QByteArray dump(const ordered_json& json) {
    return QByteArray::fromStdString(json.dump());
  }

  QString prepareUploadUrl(bool v2 = true,
                           const QList<std::pair<QString, QString>>& query = {}) const {
    return url(v2 ? QStringLiteral("/api/skiffra/v2/prepare-upload")
                  : QStringLiteral("/api/skiffra/v1/send-request"),
               query);
  }

  QString uploadUrl(const QString& sessionId, const QString& fileId, const QString& token,
                    bool v2 = true) const {
    QList<std::pair<QString, QString>> query;
    if (v2) query.append({QStringLiteral("sessionId"), sessionId});
    query.append({QStringLiteral("fileId"), fileId});
    query.append({QStringLiteral("token"), token});
    return url(
        v2 ? QStringLiteral("/api/skiffra/v2/upload") : QStringLiteral("/api/skiffra/v1/send"),
        query);
  }

  QString writeSource(const QString& name, const QByteArray& content) {
    const QString path = root_.filePath(QStringLiteral("source-") + name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
  }

  const ReceiveSessionState* session() const {
    return service_->state() && service_->state()->session ? &*service_->state()->session : nullptr;
  }

  // Every file below the temporary root, relative to it, for "nothing landed outside" checks.
  QStringList filesBelowRoot() const {
    QStringList files;
    QDirIterator it(root_.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root_.path()).relativeFilePath(it.next());
    return files;
  }
  QStringList filesInDestination() const {
    QStringList files;
    QDirIterator it(destination_, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(destination_).relativeFilePath(it.next());
    files.sort();
    return files;
  }

  QTemporaryDir root_;
  QString destination_;
  std::shared_ptr<FakeReceiveHost> host_;
  std::shared_ptr<FakePresenter> presenter_;
  // When set before start, it stands in for the fake presenter (a program without screens).
  std::shared_ptr<HeadlessReceivePresenter> headless_;
  ProgressNotifier progress_;
  SelectedReceivingFilesNotifier selection_;
  std::unique_ptr<FileSaver> saver_;
  std::unique_ptr<ServerService> service_;
  bool https_ = false;
  quint16 port_ = 0;
  int runs_ = 0;
  HttpServerLimits serverLimits_;
  // When set before start, transfer requests are decoded where and when it says.
  BackgroundRunner backgroundRunner_;
};

class WholeTransferTest : public ReceiveTest,
                          public ::testing::WithParamInterface<std::tuple<Peer, bool>> {};

TEST_P(WholeTransferTest, QuickSaveReceivesEveryFileAndClosesTheSession) {
  const auto [peer, v2] = GetParam();
  start(peer);
  host_->settings.quickSave = true;
  const QByteArray first("first file\n"), second(300 * 1024, 'x');
  const CurlResult prepared = post(
      prepareUploadUrl(v2),
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), first.size()),
                    fileJson(QStringLiteral("f2"), QStringLiteral("docs/b.bin"), second.size())})));
  ASSERT_EQ(prepared.status, 200) << prepared.body.toStdString();
  const ordered_json answer = prepared.json();
  const ordered_json tokens = v2 ? answer["files"] : answer;
  ASSERT_TRUE(tokens.is_object());
  EXPECT_EQ(tokens.size(), 2u);
  if (v2) {
    ASSERT_TRUE(session());
    EXPECT_EQ(answer["sessionId"].get<std::string>(), session()->sessionId.toStdString());
  } else {
    EXPECT_FALSE(tokens.contains("sessionId"));
  }
  const QString sessionId = session()->sessionId;
  EXPECT_EQ(session()->status, SessionStatus::sending);
  EXPECT_EQ(presenter_->progress, QStringList{sessionId});
  EXPECT_TRUE(presenter_->incoming.isEmpty());

  const auto tokenOf = [&](const char* id) {
    return QString::fromStdString(tokens[id].get<std::string>());
  };
  CurlResult sent = upload(uploadUrl(sessionId, QStringLiteral("f1"), tokenOf("f1"), v2),
                           writeSource(QStringLiteral("a"), first));
  EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
  EXPECT_EQ(sent.body, QByteArray("{}"));
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->status, FileStatus::finished);
  EXPECT_EQ(session()->status, SessionStatus::sending);  // one file still to come

  sent = upload(uploadUrl(sessionId, QStringLiteral("f2"), tokenOf("f2"), v2),
                writeSource(QStringLiteral("b"), second));
  EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
  ASSERT_TRUE(processEventsUntil([&] { return !session(); }, kWaitMs));  // quick save closes it
  EXPECT_EQ(presenter_->home, 1);
  EXPECT_EQ(filesInDestination(),
            (QStringList{QStringLiteral("a.txt"), QStringLiteral("docs/b.bin")}));
  QFile saved(QDir(destination_).filePath(QStringLiteral("docs/b.bin")));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), second);
  ASSERT_EQ(host_->history.size(), 2u);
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
    selection_.setFiles(std::vector<FileDto>{
        FileDto{.id = QStringLiteral("f1"), .fileName = QStringLiteral("renamed.txt")}});
    QTimer::singleShot(0, [this] { service_->receiveController().acceptFromPage(); });
  };
  result = post(prepareUploadUrl(), body);
  ASSERT_EQ(result.status, 200);
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->desiredName,
            QStringLiteral("renamed.txt"));
  EXPECT_EQ(presenter_->progress.size(), 1);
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
  EXPECT_NE(result.status, 200);
  EXPECT_FALSE(service_->state());
}

TEST_F(ReceiveTest, ABusyReceiverAnswers409BeforeLookingAtThePin) {
  start(Peer::http);
  host_->settings.receivePin = QStringLiteral("1234");
  const QByteArray body =
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)}));
  auto waiting =
      startPost(prepareUploadUrl({}, {{QStringLiteral("pin"), QStringLiteral("1234")}}), body);
  ASSERT_TRUE(processEventsUntil([&] { return !presenter_->incoming.isEmpty(); }, kWaitMs));
  const CurlResult busy =
      post(prepareUploadUrl(true, {{QStringLiteral("pin"), QStringLiteral("wrong")}}), body);
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.json()["message"], "Blocked by another session");
  EXPECT_EQ(service_->state()->pinAttempts.size(), 0u);
  service_->acceptFileRequest({});
  const CurlResult accepted = waiting->wait();
  EXPECT_EQ(accepted.status, 204);  // accepted with no file
  EXPECT_TRUE(accepted.body.isEmpty());
  EXPECT_FALSE(session());
}

TEST_F(ReceiveTest, PinAttemptsCountPerAddressUntilARestart) {
  start(Peer::http);
  host_->settings.receivePin = QStringLiteral("1234");
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->declineFileRequest(); });
  };
  const QByteArray body =
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)}));
  const auto withPin = [this](const QString& pin) {
    return prepareUploadUrl(true, {{QStringLiteral("pin"), pin}});
  };

  struct Step {
    QString url;
    int status;
    const char* message;
  };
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
  EXPECT_EQ(*service_->state()->pinAttempts.find(QStringLiteral("127.0.0.1")), 3);

  // Another address still gets through with the right PIN (and is declined by the user).
  const CurlResult other =
      post(withPin(QStringLiteral("1234")), body, true, QStringLiteral("127.0.0.2"));
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(other.json()["message"], "File request declined by recipient");

  service_->restartServer(QStringLiteral("Receiver"), false, 0);
  port_ = service_->state()->httpServer->port();
  EXPECT_EQ(post(prepareUploadUrl(), body).status, 401);
}

TEST_F(ReceiveTest, RefusesMalformedRequests) {
  start(Peer::http);
  struct Case {
    QByteArray body;
    const char* message;
  };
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
  EXPECT_FALSE(session());
}

TEST_F(ReceiveTest, AMessageIsNeverQuickSavedAndIsKeptInTheHistory) {
  start(Peer::http);
  host_->settings.quickSave = true;
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->receiveController().acceptFromPage(); });
  };
  const CurlResult result =
      post(prepareUploadUrl(), dump(request({fileJson(QStringLiteral("m"), QStringLiteral("m.txt"),
                                                      6, QStringLiteral("text/plain"),
                                                      QStringLiteral("\u00e9\u00e9\u00e9"))})));
  EXPECT_EQ(result.status, 204);
  ASSERT_EQ(host_->history.size(), 1u);
  EXPECT_TRUE(host_->history[0].isMessage);
  EXPECT_EQ(host_->history[0].fileName, QStringLiteral("\u00e9\u00e9\u00e9"));
  EXPECT_EQ(host_->history[0].fileSize, 6);
  EXPECT_EQ(host_->history[0].fileType, FileType::text);
  EXPECT_FALSE(session());
}

class FavoriteTest : public ReceiveTest,
                     public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// Over HTTPS a favourite is matched only by the certificate that the client presents.
TEST_P(FavoriteTest, FavouritesAreMatchedByTheClientCertificate) {
  const auto [announceOwnFingerprint, presentCertificate] = GetParam();
  start(Peer::https);
  host_->settings.quickSaveFromFavorites = true;
  host_->favorites.insert(clientFingerprint(), QStringLiteral("My laptop"));
  host_->favorites.insert(QStringLiteral("other-fp"), QStringLiteral("Other"));
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] { service_->declineFileRequest(); });
  };
  const QString announced =
      announceOwnFingerprint ? clientFingerprint() : QStringLiteral("other-fp");
  QString seenAlias;
  const auto connection =
      service_->watch(service_.get(), [&](const std::optional<ServerState>& state) {
        if (state && state->session) seenAlias = state->session->senderAlias;
      });
  const CurlResult result =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)}, announced)),
           presentCertificate);
  QObject::disconnect(connection);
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
  struct Case {
    QString url;
    QString source;
    int status;
    QString message;
  };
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
    result = curl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"), source},
                  c.url, true, c.source)
                 ->wait();
    EXPECT_EQ(result.status, c.status) << c.url.toStdString();
    EXPECT_EQ(result.json()["message"], c.message.toStdString()) << c.url.toStdString();
  }
  // The "1.0" path needs no session id.
  result = upload(uploadUrl(QString(), QStringLiteral("f1"), token, false), source);
  EXPECT_EQ(result.status, 200) << result.body.toStdString();
  EXPECT_TRUE(filesInDestination().contains(QStringLiteral("a.txt")));
}

// A transfer request near the body cap takes a while to decode; other devices are served
// meanwhile. The decoding is held until a cancel from another process has been answered: had
// the request been decoded on the event loop, the cancel would have waited for it, found its
// session and ended it.
TEST_F(ReceiveTest, AHugeTransferRequestDoesNotHoldUpOtherDevices) {
  std::vector<std::function<void()>> heldDecoding;
  backgroundRunner_ = [&heldDecoding](std::function<void()> work) {
    heldDecoding.push_back(std::move(work));
  };
  start(Peer::http);
  QByteArray files;
  for (int i = 0; i < 120000; ++i) {
    const QByteArray id = "file-" + QByteArray::number(i);
    files += (i == 0 ? "" : ",") + ('"' + id + "\":{\"id\":\"" + id + "\",\"fileName\":\"folder/" +
                                    id + ".jpg\",\"size\":12345,\"fileType\":\"image/jpeg\"}");
  }
  ordered_json head = request({});
  head.erase("files");
  QByteArray body = dump(head);
  body.chop(1);
  body += ",\"files\":{" + files + "}}";
  ASSERT_LT(body.size(), http_limits::kMaxJsonBodyBytes);

  RawClient sender(port_);
  ASSERT_TRUE(sender.connected());
  sender.send("POST /api/skiffra/v2/prepare-upload HTTP/1.1\r\nhost: x\r\ncontent-length: " +
              QByteArray::number(body.size()) + "\r\n\r\n" + body.chopped(1));
  ASSERT_TRUE(processEventsUntil([&] { return sender.socket().bytesToWrite() == 0; }, kWaitMs));
  drainEvents(200);
  sender.send(body.right(1));
  ASSERT_TRUE(processEventsUntil([&] { return !heldDecoding.empty(); }, kWaitMs));
  auto cancel = startPost(url(QStringLiteral("/api/skiffra/v2/cancel"),
                              {{QStringLiteral("sessionId"), QStringLiteral("x")}}),
                          {});
  const CurlResult cancelled = cancel->wait();
  EXPECT_EQ(cancelled.status, 403);
  EXPECT_EQ(cancelled.json()["message"], "No permission");
  // The request itself goes on to the user, once decoded; that takes a long time under the
  // sanitizers on a busy machine.
  ASSERT_EQ(heldDecoding.size(), 1u);
  QThreadPool::globalInstance()->start(std::move(heldDecoding.front()));
  ASSERT_TRUE(processEventsUntil([&] { return session() != nullptr; }, 3 * kWaitMs));
  EXPECT_EQ(session()->status, SessionStatus::waiting);
  EXPECT_EQ(session()->files.size(), 120000u);
  service_->declineFileRequest();
  const auto answer = sender.response();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
}

// Whatever the sender names a file, nothing is written outside the destination.
TEST_F(ReceiveTest, HostileFileNamesStayInsideTheDestination) {
  start(Peer::http);
  host_->settings.quickSave = true;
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
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.push_back(fileJson(QStringLiteral("f%1").arg(i), names[i], 4));
  }
  const CurlResult prepared = post(prepareUploadUrl(), dump(request(files)));
  ASSERT_EQ(prepared.status, 200) << prepared.body.toStdString();
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString source = writeSource(QStringLiteral("hostile"), "data");
  int saved = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const QString id = QStringLiteral("f%1").arg(i);
    const QString token =
        QString::fromStdString(prepared.json()["files"][id.toStdString()].get<std::string>());
    const CurlResult result = upload(uploadUrl(sessionId, id, token), source);
    EXPECT_TRUE(result.status == 200 || result.status == 500) << names[i].toStdString();
    if (result.status == 200) ++saved;
  }
  for (const QString& file : filesBelowRoot()) {
    EXPECT_TRUE(
        file.startsWith(QStringLiteral("inbox/")) || file.startsWith(QStringLiteral("source-")) ||
        file.startsWith(QStringLiteral("request-")) || file.startsWith(QStringLiteral("answer-")))
        << file.toStdString();
  }
  for (const QString& file : filesInDestination()) {
    for (const QString& segment : file.split(QLatin1Char('/'))) {
      EXPECT_LE(segment.toUtf8().size(), 255);
      EXPECT_FALSE(segment.contains(QLatin1Char('\\')));
    }
  }
  EXPECT_EQ(filesInDestination().size(), saved);
  EXPECT_GE(saved, 8);
  EXPECT_TRUE(filesInDestination().contains(QStringLiteral("_.log")));
  EXPECT_TRUE(filesInDestination().contains(QStringLiteral("a_b_.txt")));
}

class BrokenUploadTest : public ReceiveTest {
 protected:
  // A session with two accepted files; answers its id and the tokens.
  // Accepted by the user, so that the session stays open when every file has an outcome.
  std::pair<QString, ordered_json> prepareTwo() {
    presenter_->onIncoming = [this](const QString&) {
      QTimer::singleShot(0, [this] {
        service_->acceptFileRequest({{QStringLiteral("f1"), QStringLiteral("big.bin")},
                                     {QStringLiteral("f2"), QStringLiteral("small.txt")}});
      });
    };
    const CurlResult prepared = post(
        prepareUploadUrl(),
        dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("big.bin"), 4 * 1024 * 1024),
                      fileJson(QStringLiteral("f2"), QStringLiteral("small.txt"), 2)})));
    EXPECT_EQ(prepared.status, 200);
    return {QString::fromStdString(prepared.json()["sessionId"].get<std::string>()),
            prepared.json()["files"]};
  }
  QString token(const ordered_json& tokens, const char* id) {
    return QString::fromStdString(tokens[id].get<std::string>());
  }

  // The half-written file is in the destination, under a temporary name of ours: nothing
  // stands under its final name before it is whole.
  bool partialFileAppeared() {
    const auto halfWritten = [this] {
      const QStringList files = filesInDestination();
      return files.size() == 1 && isTemporaryFileName(files.constFirst());
    };
    return processEventsUntil(halfWritten, kWaitMs) &&
           !filesInDestination().contains(QStringLiteral("big.bin")) &&
           processEventsUntil(
               [this] {
                 return session() &&
                        session()->files.find(QStringLiteral("f1"))->status == FileStatus::sending;
               },
               kWaitMs);
  }
};

TEST_F(BrokenUploadTest, ASenderThatVanishesHalfWayLeavesAFailedFileAndNoData) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.connected());
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  half.cut();
  ASSERT_TRUE(processEventsUntil(
      [this] { return session()->files.find(QStringLiteral("f1"))->status == FileStatus::failed; },
      kWaitMs));
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(session()->status, SessionStatus::sending);  // the other file has no outcome yet

  const CurlResult last = upload(uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")),
                                 writeSource(QStringLiteral("s"), "ok"));
  EXPECT_EQ(last.status, 200);
  EXPECT_EQ(session()->status, SessionStatus::finishedWithErrors);
  EXPECT_TRUE(session()->endTime.has_value());
  // A retry of the failed file completes the session.
  const CurlResult retry =
      upload(uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
             writeSource(QStringLiteral("b"), QByteArray(4 * 1024 * 1024, 'b')));
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(session()->status, SessionStatus::finished);
  EXPECT_EQ(filesInDestination(),
            (QStringList{QStringLiteral("big.bin"), QStringLiteral("small.txt")}));
}

// A chunked body carries no length of its own: the announced size decides, and a body of
// another size fails the file, leaves nothing behind and is answered.
TEST_F(BrokenUploadTest, AChunkedBodyMustHaveTheAnnouncedSize) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  struct Case {
    QByteArray body;
    int status;
  };
  const std::array cases{Case{"too long", 500}, Case{"s", 500}, Case{"ok", 200}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body.toStdString());
    const CurlResult result =
        curl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
              QStringLiteral("Transfer-Encoding: chunked"), QStringLiteral("--data-binary"),
              QLatin1Char('@') + writeSource(QStringLiteral("chunked"), test.body)},
             uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")))
            ->wait();
    EXPECT_EQ(result.status, test.status);
    const ReceivingFile* file = session()->files.find(QStringLiteral("f2"));
    if (test.status == 200) {
      EXPECT_EQ(file->status, FileStatus::finished);
      EXPECT_EQ(filesInDestination(), QStringList{QStringLiteral("small.txt")});
    } else {
      EXPECT_EQ(result.json()["message"],
                "Could not save file. Check receiving device for more information.");
      EXPECT_EQ(file->status, FileStatus::failed);
      EXPECT_TRUE(file->errorMessage &&
                  file->errorMessage->contains(QStringLiteral("bytes announced")));
      // The saver's thread deletes the partial file; the answer does not wait for it.
      EXPECT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
    }
  }
}

TEST_F(BrokenUploadTest, AnUploadThatStallsIsDroppedAndItsPartialFileDeleted) {
  serverLimits_.idleTimeoutMs = 500;
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  // The sender keeps its connection open and sends nothing more.
  ASSERT_TRUE(processEventsUntil(
      [this] { return session()->files.find(QStringLiteral("f1"))->status == FileStatus::failed; },
      kWaitMs));
  EXPECT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_TRUE(processEventsUntil(
      [this] { return service_->state()->httpServer->connectionCount() == 0; }, kWaitMs));
}

TEST_F(BrokenUploadTest, TheSenderCancelsMidFile) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());

  // The wrong session id, the "1.0" path of a "2.1" sender and another address are refused.
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), QStringLiteral("x")}}))
                .status,
            403);
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v1/cancel"))).status, 403);
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), sessionId}}),
                 {}, true, QStringLiteral("127.0.0.2"))
                .status,
            403);
  const CurlResult cancelled = post(
      url(QStringLiteral("/api/skiffra/v2/cancel"), {{QStringLiteral("sessionId"), sessionId}}));
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
  EXPECT_EQ(presenter_->senderCancels, QStringList{sessionId});
  // The upload under way stops as soon as more of it arrives, and its data is deleted.
  half.send(256 * 1024);
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(half.status(), 500);
  EXPECT_TRUE(half.received().contains("Server is in invalid state"));
  // The file was cut by the cancel, not failed: no error of its own, and it counts no more
  // than the bytes that came (1.25 MiB of the 4 MiB at most), never the whole file.
  const ReceivingFile* cut = session()->files.find(QStringLiteral("f1"));
  EXPECT_EQ(cut->status, FileStatus::sending);
  EXPECT_FALSE(cut->errorMessage);
  EXPECT_LE(progress_.getProgress(sessionId, QStringLiteral("f1")),
            (1024.0 + 256.0) / (4 * 1024.0));
  // New uploads are refused; the user closes the page.
  EXPECT_EQ(upload(uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")),
                   writeSource(QStringLiteral("s"), "ok"))
                .status,
            409);
  service_->closeSession();
  EXPECT_FALSE(session());
}

// A sender that cancels stops its uploads first and posts its cancel after: the cut uploads
// wait for it, and the cancel ends the session as the sender's, with no file in error.
TEST_F(BrokenUploadTest, TheSendersCancelAfterItsCutUploadsIsACancel) {
  for (const int uploads : {1, 2}) {
    SCOPED_TRACE(uploads);
    LogCapture log;
    start(Peer::http);
    const auto [sessionId, tokens] = prepareTwo();
    HalfUpload big(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                   4 * 1024 * 1024, 1024 * 1024);
    std::optional<HalfUpload> small;
    if (uploads == 2) {
      small.emplace(port_, uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")), 2, 1);
      ASSERT_TRUE(small->flushed());
    }
    ASSERT_TRUE(big.flushed());
    ASSERT_TRUE(partialFileAppeared());
    big.cut();
    if (small) small->cut();
    QElapsedTimer sinceCut;
    sinceCut.start();
    processEventsUntil([&] { return sinceCut.elapsed() >= 20; }, kWaitMs);

    const CurlResult cancelled = post(
        url(QStringLiteral("/api/skiffra/v2/cancel"), {{QStringLiteral("sessionId"), sessionId}}));
    EXPECT_EQ(cancelled.status, 200);
    EXPECT_EQ(cancelled.body, "{}");
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
    EXPECT_EQ(presenter_->senderCancels, QStringList{sessionId});
    EXPECT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
    // The held uploads learn of the cancel and end without an error of their own.
    drainEvents();
    for (const auto& [id, file] : session()->files) {
      EXPECT_NE(file.status, FileStatus::failed) << id.toStdString();
      EXPECT_FALSE(file.errorMessage) << id.toStdString();
    }
    EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
    EXPECT_FALSE(log.contains(QStringLiteral("SEVERE")));
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to save file")));
    service_->closeSession();
    service_.reset();
    presenter_->senderCancels.clear();
  }
}

// Without a cancel the cut upload fails as a lost connection does, once the wait is over.
TEST_F(BrokenUploadTest, ACutUploadWithoutACancelFailsAfterTheWait) {
  LogCapture log;
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  half.cut();
  // The partial data goes at once; the file's outcome is not yet decided.
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->status, FileStatus::sending);
  EXPECT_FALSE(log.contains(QStringLiteral("Failed to save file")));

  ASSERT_TRUE(processEventsUntil(
      [this] { return session()->files.find(QStringLiteral("f1"))->status == FileStatus::failed; },
      kWaitMs));
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->errorMessage,
            QStringLiteral("The connection closed before the end of the request body"));
  EXPECT_EQ(session()->status, SessionStatus::sending);  // the other file has no outcome yet
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to save file")));
  EXPECT_TRUE(presenter_->senderCancels.isEmpty());
}

// The log names the file as the sender did and the path it is saved at, before it is saved;
// for a large file, before its body has arrived.
TEST_F(ReceiveTest, TheLogNamesThePeersFileAndTheFinalPath) {
  LogCapture log;
  start(Peer::http);
  QFile taken(QDir(destination_).filePath(QStringLiteral("renamed.txt")));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] {
      service_->acceptFileRequest({{QStringLiteral("f1"), QStringLiteral("renamed.txt")},
                                   {QStringLiteral("f2"), QStringLiteral("chosen.bin")}});
    });
  };
  const CurlResult prepared = post(
      prepareUploadUrl(),
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("original.txt"), 2),
                    fileJson(QStringLiteral("f2"), QStringLiteral("peer.bin"), 4 * 1024 * 1024)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const auto token = [&](const char* id) {
    return QString::fromStdString(prepared.json()["files"][id].get<std::string>());
  };

  EXPECT_EQ(upload(uploadUrl(sessionId, QStringLiteral("f1"), token("f1")),
                   writeSource(QStringLiteral("s"), "ok"))
                .status,
            200);
  const QStringList small = log.linesWith(QStringLiteral("original.txt"));
  ASSERT_EQ(small.size(), 2) << small.join(u'\n').toStdString();
  EXPECT_TRUE(small[0].contains(QStringLiteral("Saving original.txt to ") +
                                QDir(destination_).filePath(QStringLiteral("renamed (2).txt"))))
      << small[0].toStdString();
  EXPECT_TRUE(small[1].contains(QStringLiteral("Saved original.txt.")));

  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f2"), token("f2")), 4 * 1024 * 1024,
                  2 * 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  const QString saving = QStringLiteral("Saving peer.bin to ") +
                         QDir(destination_).filePath(QStringLiteral("chosen.bin"));
  EXPECT_TRUE(processEventsUntil([&] { return log.contains(saving); }, kWaitMs));
  half.send(2 * 1024 * 1024);
  EXPECT_EQ(half.status(), 200);
  EXPECT_TRUE(log.contains(QStringLiteral("Saved peer.bin.")));
}

TEST_F(ReceiveTest, WithoutScreensASessionTheSenderCancelledIsClosedForTheNextSender) {
  headless_ = std::make_shared<HeadlessReceivePresenter>();
  host_->settings.quickSave = true;
  start(Peer::http);
  const CurlResult prepared =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("big.bin"), 1024)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  ASSERT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), sessionId}}))
                .status,
            200);

  ASSERT_TRUE(processEventsUntil([this] { return !session(); }, kWaitMs));
  const CurlResult next =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f2"), QStringLiteral("next.bin"), 4)})));
  EXPECT_EQ(next.status, 200);
}

TEST_F(BrokenUploadTest, TheReceiverCancelsMidFile) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  service_->cancelSession();
  EXPECT_FALSE(session());
  ASSERT_TRUE(processEventsUntil([this] { return !host_->cancelNotices.empty(); }, kWaitMs));
  EXPECT_EQ(host_->cancelNotices[0].second, sessionId);
  EXPECT_EQ(host_->cancelNotices[0].first.ip, QStringLiteral("127.0.0.1"));
  half.send(256 * 1024);
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  EXPECT_EQ(half.status(), 500);
  EXPECT_TRUE(progress_.state().isEmpty());
}

// The sender must hear of our cancel before it hears of its broken upload, or it would take
// that upload for a failure: the cut upload is answered once the notice has been answered.
TEST_F(BrokenUploadTest, TheReceiversNoticeGoesOutBeforeTheCutUploadIsAnswered) {
  const AnswerChannel<bool> noticeAnswered;
  host_->noticeAnswer = noticeAnswered;
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  HalfUpload half(port_, uploadUrl(sessionId, QStringLiteral("f1"), token(tokens, "f1")),
                  4 * 1024 * 1024, 1024 * 1024);
  ASSERT_TRUE(half.flushed());
  ASSERT_TRUE(partialFileAppeared());
  service_->cancelSession();
  EXPECT_FALSE(session());
  half.send(256 * 1024);
  // The partial data goes at once; the answer waits for the notice.
  ASSERT_TRUE(processEventsUntil([this] { return filesInDestination().isEmpty(); }, kWaitMs));
  ASSERT_EQ(host_->cancelNotices.size(), 1u);
  EXPECT_EQ(host_->cancelNotices[0].second, sessionId);
  drainEvents();
  EXPECT_TRUE(half.received().isEmpty()) << half.received().toStdString();
  AnswerChannel<bool> answer = noticeAnswered;
  answer.resolve(true);
  EXPECT_EQ(half.status(), 500);
}

// A destination that does not exist yet (a fresh account has no Downloads folder) is made
// when the session starts; one that cannot be used fails the request as a failed save does,
// tells the user which folder, and the next request works once the cause is gone.
TEST_F(ReceiveTest, TheDestinationIsMadeAtTheStartOrTheRequestFailsNamingIt) {
  host_->settings.quickSave = true;
  start(Peer::http);
  const QString missing = root_.filePath(QStringLiteral("home/Downloads"));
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
      EXPECT_TRUE(presenter_->failures.front().contains(QDir::cleanPath(blocked)))
          << presenter_->failures.front().toStdString();
      EXPECT_FALSE(session());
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
    ASSERT_TRUE(processEventsUntil([this] { return !session(); }, kWaitMs));
    EXPECT_TRUE(QFileInfo(missing + QStringLiteral("/a.txt")).isFile());
  }
  // The cause gone, the next request goes through.
  ASSERT_TRUE(QFile::remove(blocked));
  host_->settings.destination = blocked;
  const CurlResult next =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("n"), QStringLiteral("n.txt"), 1)})));
  EXPECT_EQ(next.status, 200) << next.body.toStdString();
  EXPECT_TRUE(QFileInfo(blocked).isDir());
}

// A file that fails counts in the totals with what reached it, not with its whole size.
TEST_F(BrokenUploadTest, AFailedFileCountsOnlyWhatWasWritten) {
  start(Peer::http);
  const auto [sessionId, tokens] = prepareTwo();
  // The destination goes away after the session started: the file cannot be made.
  ASSERT_TRUE(QDir(destination_).removeRecursively());
  const CurlResult result = upload(uploadUrl(sessionId, QStringLiteral("f2"), token(tokens, "f2")),
                                   writeSource(QStringLiteral("s"), "ok"));
  EXPECT_EQ(result.status, 500);
  const ReceivingFile* failed = session()->files.find(QStringLiteral("f2"));
  ASSERT_EQ(failed->status, FileStatus::failed);
  ASSERT_TRUE(failed->errorMessage);
  EXPECT_TRUE(failed->errorMessage->contains(destination_)) << failed->errorMessage->toStdString();
  EXPECT_EQ(progress_.getProgress(sessionId, QStringLiteral("f2")), 0.0);
}

TEST_F(ReceiveTest, ACancelWithoutAReceiveSessionGoesToOurSendSessions) {
  start(Peer::http);
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"))).status, 403);  // no session id
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v2/cancel"),
                     {{QStringLiteral("sessionId"), QStringLiteral("r1")}}))
                .status,
            403);
  host_->sendSessionCancellable = true;
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v1/cancel"))).status, 200);
  ASSERT_EQ(host_->sendCancels.size(), 2u);
  EXPECT_EQ(host_->sendCancels[0].first, QStringLiteral("r1"));
  EXPECT_EQ(host_->sendCancels[1].first, std::nullopt);
  EXPECT_EQ(host_->sendCancels[1].second, QStringLiteral("127.0.0.1"));
}

// A disk that fails while writing: the file fails, its data is deleted, and the sender hears.
class FullDiskWriter : public LocalFileWriter {
 public:
  bool write(const QByteArray& data) override {
    written_ += data.size();
    if (written_ > 1024 * 1024) return false;
    return LocalFileWriter::write(data);
  }
  QString errorString() const override { return QStringLiteral("No space left on device"); }

 private:
  qint64 written_ = 0;
};

TEST_F(ReceiveTest, AFullDiskFailsTheFileAndDeletesIt) {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  start(Peer::http, std::make_unique<FileSaver>([] { return std::make_unique<FullDiskWriter>(); },
                                                [timer] { return timer->elapsed(); }));
  presenter_->onIncoming = [this](const QString&) {
    QTimer::singleShot(0, [this] {
      service_->acceptFileRequest({{QStringLiteral("f1"), QStringLiteral("big.bin")}});
    });
  };
  const CurlResult prepared = post(
      prepareUploadUrl(),
      dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("big.bin"), 8 * 1024 * 1024)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString token = QString::fromStdString(prepared.json()["files"]["f1"].get<std::string>());
  const CurlResult result =
      upload(uploadUrl(sessionId, QStringLiteral("f1"), token),
             writeSource(QStringLiteral("big"), QByteArray(8 * 1024 * 1024, 'z')));
  EXPECT_EQ(result.status, 500);
  EXPECT_EQ(result.json()["message"],
            "Could not save file. Check receiving device for more information.");
  ASSERT_TRUE(session());
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->status, FileStatus::failed);
  EXPECT_TRUE(session()
                  ->files.find(QStringLiteral("f1"))
                  ->errorMessage->contains(QStringLiteral("No space left")))
      << session()->files.find(QStringLiteral("f1"))->errorMessage->toStdString();
  EXPECT_EQ(session()->status, SessionStatus::finishedWithErrors);
  EXPECT_TRUE(filesInDestination().isEmpty());
  EXPECT_TRUE(host_->history.empty());
}

// Hundreds of MiB pass through while this process's peak memory grows by a small part of that.
TEST_F(ReceiveTest, ALargeUploadStreamsWithFlatMemory) {
  start(Peer::https);
  host_->settings.quickSave = true;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory in quarantine, so peak memory says nothing there.
  constexpr qint64 kSize = 48LL * 1024 * 1024;
  constexpr bool kMeasureMemory = false;
#else
  constexpr qint64 kSize = 384LL * 1024 * 1024;
  constexpr bool kMeasureMemory = true;
#endif
  const QString source = root_.filePath(QStringLiteral("source-large"));
  {
    QFile sparse(source);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(kSize));
  }
  const CurlResult prepared =
      post(prepareUploadUrl(),
           dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("large.bin"), kSize)})));
  ASSERT_EQ(prepared.status, 200);
  const QString sessionId = QString::fromStdString(prepared.json()["sessionId"].get<std::string>());
  const QString token = QString::fromStdString(prepared.json()["files"]["f1"].get<std::string>());
  std::vector<double> fractions;
  const auto connection = progress_.watch(&progress_, [&](const ProgressTable& table) {
    if (table.contains(sessionId))
      fractions.push_back(table.value(sessionId).value(QStringLiteral("f1")));
  });

  const qint64 before = peakRssKiB();
  const CurlResult result = upload(uploadUrl(sessionId, QStringLiteral("f1"), token), source);
  const qint64 after = peakRssKiB();
  QObject::disconnect(connection);
  ASSERT_EQ(result.status, 200) << result.body.toStdString();
  EXPECT_EQ(QFileInfo(QDir(destination_).filePath(QStringLiteral("large.bin"))).size(), kSize);
  if (kMeasureMemory) {
    EXPECT_LT(after - before, 64 * 1024) << "peak RSS grew by " << (after - before) << " KiB";
  }
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

}  // namespace
}  // namespace bryndle

namespace bryndle {
namespace {

using namespace bryndle::test;

// A "1.0" sender cancels while the user still decides: no session id is needed, the pages
// above the receive page close, and the request is answered once the user closes the page.
TEST_F(ReceiveTest, ALegacySenderCancelsAWaitingRequest) {
  start(Peer::http);
  auto waiting =
      startPost(prepareUploadUrl(false),
                dump(request({fileJson(QStringLiteral("f1"), QStringLiteral("a.txt"), 3)},
                             QStringLiteral("fp"), QStringLiteral("1.0"))));
  ASSERT_TRUE(processEventsUntil([&] { return !presenter_->incoming.isEmpty(); }, kWaitMs));
  EXPECT_EQ(post(url(QStringLiteral("/api/skiffra/v1/cancel"))).status, 200);
  EXPECT_EQ(session()->status, SessionStatus::canceledBySender);
  EXPECT_EQ(presenter_->closedAbove, 1);
  EXPECT_TRUE(waiting->running());
  service_->closeSession();
  const CurlResult answered = waiting->wait();
  EXPECT_EQ(answered.status, 500);
  EXPECT_EQ(answered.json()["message"], "Server is in invalid state");
}

TEST_F(ReceiveTest, TheOptionsPageChangesTheDestinationWhileTheRequestWaits) {
  start(Peer::http);
  const QString other = root_.filePath(QStringLiteral("inbox/elsewhere"));
  ASSERT_TRUE(QDir().mkpath(other));
  presenter_->onIncoming = [this, other](const QString&) {
    QString windowsForm = other;
    windowsForm.replace(QLatin1Char('/'), QLatin1Char('\\'));
    service_->setSessionDestinationDir(windowsForm);
    service_->setSessionSaveToGallery(true);
    QTimer::singleShot(0, [this] {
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
  EXPECT_EQ(session()->files.find(QStringLiteral("f1"))->path,
            QDir(other).filePath(QStringLiteral("photo.jpg")));
  EXPECT_EQ(session()->status, SessionStatus::finished);
}

}  // namespace
}  // namespace bryndle
