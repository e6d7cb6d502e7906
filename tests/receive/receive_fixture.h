/*
 * Runs a real receiver on the loopback address and plays the sender with curl processes. A test
 * changes the fakes and optional members first, calls `start`, and then builds addresses with the
 * url helpers and bodies with `request` and `dump`. `post` and `upload` wait for the answer, while
 * `startPost` returns a running request so the test can act in between. All files live below one
 * temporary root, with the destination as a subfolder, so that a file saved in the wrong place
 * there can be found.
 */
#pragma once

#include <QDirIterator>
#include <QUrl>

#include <memory>
#include <vector>

#include "receive/receive_test_support.h"

namespace bryndle::test {

using nlohmann::ordered_json;

// The protocol the receiver is started with; the sender follows it.
enum class Peer { http, https };

// A receiver on 127.0.0.1 with fakes for the application around it; curl is the sender.
class ReceiveTest : public ::testing::Test {
 protected:
  // Does not start the server, so that a test can still set the members that `start` reads. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    destination_ = root_.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkpath(destination_));
    host_ = std::make_shared<FakeReceiveHost>();
    host_->settings.destination = destination_;
    presenter_ = std::make_shared<FakePresenter>();
  }

  // The service was built with a reference to the saver, so it has to go first.
  void TearDown() override {
    service_.reset();
    saver_.reset();
  }

  void start(Peer peer, std::unique_ptr<FileSaver> saver = nullptr) {
    // Set before anything else because `url`, `curl` and `request` all depend on it.
    https_ = peer == Peer::https;
    saver_ = saver ? std::move(saver) : std::make_unique<FileSaver>();
    ServerService::Dependencies dependencies =
        testServerDependencies(progress_, selection_, *saver_);
    dependencies.receiveHost = host_;
    dependencies.receivePresenter =
        headless_ ? std::shared_ptr<ReceivePresenter>(headless_) : presenter_;
    dependencies.serverLimits = serverLimits_;
    service_ = std::make_unique<ServerService>(std::move(dependencies));
    // The headless presenter needs the controller, which exists only once the service has been
    // built.
    if (headless_) headless_->setController(&service_->receiveController());
    if (backgroundRunner_) service_->receiveController().setBackgroundRunner(backgroundRunner_);
    // Port 0 lets the system pick a free port, so tests can run side by side; the real one is read
    // back below.
    ASSERT_TRUE(service_->startServer(QStringLiteral("Receiver"), https_, 0));
    port_ = service_->state()->httpServer->port();
  }

  QString url(const QString& path, const QList<std::pair<QString, QString>>& query = {}) const {
    QString text =
        (https_ ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
        QString::number(port_) + path;
    // Only the values are percent-encoded, keys are written as given. A pin of "1 2" becomes
    // ?pin=1%202.
    for (qsizetype i = 0; i < query.size(); ++i) {
      text += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + query[i].first + QLatin1Char('=') +
              QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    return text;
  }

  // withCertificate: present the test client's certificate over HTTPS.
  std::unique_ptr<CurlRun> curl(QStringList arguments, const QString& target,
                                bool withCertificate = true, const QString& sourceAddress = {}) {
    // The receiver's test certificate has no authority that curl knows, hence `--insecure`. Over
    // plain HTTP `withCertificate` has no effect.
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
    // Decisions that a test queues in `onIncoming` run during this wait; without one, a request
    // that asks the user would not be answered.
    return startPost(target, body, withCertificate, sourceAddress)->wait();
  }

  std::unique_ptr<CurlRun> startPost(const QString& target, const QByteArray& body,
                                     bool withCertificate = true,
                                     const QString& sourceAddress = {}) {
    // The counter is shared with `curl`, so a first post writes request-1 and its answer goes to
    // answer-2. Parallel requests thus never share a file.
    const QString bodyPath = root_.filePath(QStringLiteral("request-%1").arg(++runs_));
    QFile file(bodyPath);
    file.open(QIODevice::WriteOnly);
    file.write(body);
    file.close();
    // `--data-binary` sends the file unchanged, while curl's plain data option would drop line
    // breaks.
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

  // Taken from the same test identity that `curl` presents, so a favourite stored under it can be
  // matched.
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
    // Without a preview the key is left out entirely rather than sent as null.
    if (preview) file["preview"] = preview->toStdString();
    return file;
  }

  ordered_json request(std::vector<ordered_json> files,
                       const QString& fingerprint = QStringLiteral("sender-fp"),
                       const QString& version = QStringLiteral("2.1")) const {
    // Starts as an object so that an empty list gives {} and not null. Files are keyed by id, so a
    // repeated id replaces the earlier entry.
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
    // The v1 path has no session id, so the argument is ignored there.
    if (v2) query.append({QStringLiteral("sessionId"), sessionId});
    query.append({QStringLiteral("fileId"), fileId});
    query.append({QStringLiteral("token"), token});
    return url(
        v2 ? QStringLiteral("/api/skiffra/v2/upload") : QStringLiteral("/api/skiffra/v1/send"),
        query);
  }

  // Writing the same name again replaces the content. The file is closed on return, so curl reads
  // all of it.
  QString writeSource(const QString& name, const QByteArray& content) {
    const QString path = root_.filePath(QStringLiteral("source-") + name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
  }

  // Points into the service's state and is null without a server or session. Call it again after
  // events have run instead of keeping the pointer.
  const ReceiveSessionState* session() const {
    return service_->state() && service_->state()->session ? &*service_->state()->session : nullptr;
  }

  // Every file below the temporary root, relative to it, for "nothing landed outside" checks.
  QStringList filesBelowRoot() const {
    QStringList files;
    // Hidden and system entries are included, so a file whose name starts with a dot is not
    // missed.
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
    // The iterator promises no order, and tests compare this list with a fixed one.
    files.sort();
    return files;
  }

  // Declared first and so destroyed last, after everything that may still use files below it.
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
  // Read once in `start`, so a test has to change the limits before that.
  HttpServerLimits serverLimits_;
  // When set before start, transfer requests are decoded where and when it says.
  BackgroundRunner backgroundRunner_;
};

}  // namespace bryndle::test
