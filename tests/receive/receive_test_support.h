/*
 * Test doubles and client helpers for driving a receive server and its clients from a single
 * thread. The fakes record what the server tells its host and presenter and answer from public
 * fields that a test sets. The factory bundles fresh fakes with the test identity and the caller's
 * progress, selection and saver objects. On the client side, a curl process makes whole requests,
 * while a raw socket leaves an upload unfinished. Both wait by running the event loop, because a
 * blocking wait would also stop the server that has to answer.
 */
#pragma once

#include "core/answer_channel.h"

#include "support/process_memory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/http/tls_configuration.h"
#include "network/server/http_test_support.h"
#include "provider/network/receive_host.h"
#include "provider/network/receive_presenter.h"
#include "provider/network/server_service.h"
#include "provider/progress_notifier.h"
#include "provider/selected_receiving_files_notifier.h"
#include "support/event_loop.h"
#include "util/native/file_saver.h"

namespace bryndle::test {

// Generous: the machine may be loaded, and nothing here waits for a time to pass.
inline constexpr int kWaitMs = 30000;

class FakeReceiveHost : public ReceiveHost {
 public:
  // Copied out at each receiveSettings() call, so a test may change it after the server has
  // started and the next call sees the change.
  ReceiveSettings settings;
  QHash<QString, QString> favorites;  // fingerprint to alias
  std::vector<HistoryAddition> history;
  std::vector<std::pair<Device, QString>> cancelNotices;
  // The canned answer of cancelSendSessionByReceiver(); the call is recorded in sendCancels
  // whichever value this holds.
  bool sendSessionCancellable = false;
  std::vector<std::pair<std::optional<QString>, QString>> sendCancels;
  QString downloads;
  QString temporary = QDir::tempPath();

  ReceiveSettings receiveSettings() const override { return settings; }
  std::optional<QString> favoriteAlias(const QString& fingerprint) const override {
    // The explicit lookup keeps an unknown fingerprint (no value) apart from a favorite whose
    // alias is empty.
    if (!favorites.contains(fingerprint)) return std::nullopt;
    return favorites.value(fingerprint);
  }
  QCoro::Task<void> addHistoryEntry(HistoryAddition entry) override {
    history.push_back(std::move(entry));
    co_return;
  }
  QString defaultDownloadDirectory() const override { return downloads; }
  QString temporaryDirectory() const override { return temporary; }
  // When set, a cancel notice is answered only once the test resolves it.
  std::optional<AnswerChannel<bool>> noticeAnswer;
  QCoro::Task<void> notifySenderOfCancel(Device sender, QString sessionId) override {
    // Recorded before any wait, so a test can see that the notice went out while it is still
    // unanswered.
    cancelNotices.emplace_back(std::move(sender), std::move(sessionId));
    if (noticeAnswer) {
      // The coroutine holds its own copy across the suspension, so changing noticeAnswer meanwhile
      // does not affect a wait under way.
      const AnswerChannel<bool> answer = *noticeAnswer;
      co_await answer.wait();
    }
  }
  bool cancelSendSessionByReceiver(std::optional<QString> remoteSessionId, QString ip) override {
    sendCancels.emplace_back(remoteSessionId, ip);
    return sendSessionCancellable;
  }
};

// Records what the controller shows; answers a request as the test tells it.
class FakePresenter : public ReceivePresenter {
 public:
  std::function<void(const QString& sessionId)> onIncoming;
  QStringList incoming;
  QStringList progress;
  int home = 0;
  int closedAbove = 0;
  int raised = 0;
  QStringList senderCancels;

  void bringWindowForward() override { ++raised; }
  void showIncomingRequest(const QString& sessionId) override {
    incoming << sessionId;
    // Runs synchronously inside the presenter call, after the id is recorded. A handler that wants
    // to answer once this call has returned can defer itself with a zero timer.
    if (onIncoming) onIncoming(sessionId);
  }
  void closePagesAboveReceive() override { ++closedAbove; }
  void showProgress(const QString& sessionId) override { progress << sessionId; }
  void goHome() override { ++home; }
  void senderCanceled(const QString& sessionId) override { senderCancels << sessionId; }
  QStringList failures;
  void showReceiveFailure(const QString& error) override { failures << error; }
};

// What a server under test is built from: the test identity, no settings of its own, and the
// recording host and presenter; callers replace the parts their case is about.
inline ServerService::Dependencies testServerDependencies(ProgressNotifier& progress,
                                                          SelectedReceivingFilesNotifier& selection,
                                                          FileSaver& saver) {
  // The three references are stored as raw pointers, so their objects must outlive the service
  // built from this. Host and presenter are new on each call; a test that inspects them has to
  // keep its own shared pointer.
  return ServerService::Dependencies{
      .startSettings = {},
      .generateAlias = [] { return QStringLiteral("Generated"); },
      .tlsMaterial =
          [] {
            return ServerTlsMaterial{serverTestIdentity().keyPem,
                                     serverTestIdentity().certificatePem};
          },
      .fingerprint =
          [] {
            // Derived from the same certificate that tlsMaterial serves; replace the two together,
            // or the fingerprint no longer matches the TLS identity.
            return certificateFingerprint(QSslCertificate(serverTestIdentity().certificatePem));
          },
      .installOtherRoutes = {},
      .receiveHost = std::make_shared<FakeReceiveHost>(),
      .receivePresenter = std::make_shared<FakePresenter>(),
      .progress = &progress,
      .selection = &selection,
      .fileSaver = &saver,
      .serverLimits = {},
  };
}

struct CurlResult {
  // With status 0 and an empty body, -1 is also what a timed-out wait returns.
  int exitCode = -1;
  int status = 0;
  QByteArray body;
  nlohmann::ordered_json json() const {
    // With exceptions turned off, an empty or malformed body gives a discarded value instead of
    // throwing.
    return nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
  }
};

// One curl run in the background, so that the server on this thread can answer meanwhile.
class CurlRun {
 public:
  CurlRun(QStringList arguments, const QString& outputPath) : output_(outputPath) {
    // The body goes to a file so that standard output carries nothing but the status code that
    // wait() parses. The proxy exclusion keeps a proxy set in the environment from intercepting
    // local requests.
    arguments << QStringLiteral("--silent") << QStringLiteral("--noproxy") << QStringLiteral("*")
              << QStringLiteral("--max-time") << QStringLiteral("120") << QStringLiteral("--output")
              << outputPath << QStringLiteral("--write-out") << QStringLiteral("%{http_code}");
    process_.start(QStringLiteral("curl"), arguments);
  }
  ~CurlRun() {
    // A test that ends early must not leave curl running; the wait after the kill is bounded at
    // five seconds.
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  // Meant to be called once per run: it drains standard output and removes the body file, so a
  // second call would report status 0 and no body. The default limit of 60 seconds expires before
  // curl's own 120.
  CurlResult wait(int timeoutMs = 2 * kWaitMs) {
    const bool finished =
        processEventsUntil([this] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    CurlResult result;
    // On a timeout curl keeps running and its output file stays; the destructor then kills the
    // process.
    if (!finished) return result;
    result.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    // curl prints 000 when no response came, which becomes 0 here.
    result.status = process_.readAllStandardOutput().toInt();
    QFile body(output_);
    if (body.open(QIODevice::ReadOnly)) result.body = body.readAll();
    body.close();
    QFile::remove(output_);
    return result;
  }

 private:
  QProcess process_;
  QString output_;
};

// Sends the head and half of an upload's body over a raw socket; the caller decides the rest.
class HalfUpload {
 public:
  // The content-length states `announced` while just `sent` bytes follow: with 4 MiB announced and
  // 1 MiB sent, the server still expects 3 MiB. The constructor runs the event loop until the
  // socket connects or the wait expires, so check connected() or flushed() afterwards.
  HalfUpload(quint16 port, const QString& target, qint64 announced, qint64 sent) {
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    connected_ = processEventsUntil(
        [this] { return socket_.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    const QUrl url(target);
    // The target is a full URL, but the request line takes its encoded path and query alone; the
    // host and port come from the connection above.
    socket_.write("POST " + url.path(QUrl::FullyEncoded).toLatin1() + '?' +
                  url.query(QUrl::FullyEncoded).toLatin1() +
                  " HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-length: " +
                  QByteArray::number(announced) + "\r\n\r\n");
    socket_.write(QByteArray(sent, 'h'));
    // No events run between the writes and this connection, so no answer can be missed. The
    // handler captures this object, which therefore has to stay at its address.
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_,
                     [this] { received_ += socket_.readAll(); });
  }
  bool connected() const { return connected_; }
  // True means the bytes were handed to the operating system, not that the server has read them; a
  // test that needs the latter must watch for an effect on the server.
  bool flushed() {
    return processEventsUntil([this] { return socket_.bytesToWrite() == 0; }, kWaitMs);
  }
  // Drops the connection at once and discards unsent data, so call flushed() first if the server
  // is to receive what was written.
  void cut() { socket_.abort(); }
  // Continues the same body, so the total sent should stay within the announced length. The bytes
  // are queued and leave as the event loop runs.
  void send(qint64 bytes) { socket_.write(QByteArray(bytes, 'm')); }
  // The status of the answer, once it came.
  int status() {
    processEventsUntil([this] { return received_.contains("\r\n\r\n"); }, kWaitMs);
    // In "HTTP/1.1 500" the code starts at index 9, after the eight-character version and a space.
    // If nothing arrived before the wait ended, the result is 0.
    return received_.mid(9, 3).toInt();
  }
  const QByteArray& received() const { return received_; }

 private:
  QTcpSocket socket_;
  QByteArray received_;
  bool connected_ = false;
};

}  // namespace bryndle::test
