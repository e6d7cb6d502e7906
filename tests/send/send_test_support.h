/*
 * Supplies the far end and the surroundings of a send: a scripted receiver on a real HttpServer, a
 * presenter that logs its calls, and makers of identities, files and payloads. A test fills the
 * scripts first, runs the send, then reads the records back. Scripts are consumed from the front,
 * and an empty one falls back to a default. The receiver's routes and the test share one State,
 * held by shared pointer so that a handler still suspended keeps it alive.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/model/device.h"
#include "common/model/stored_security_context.h"
#include "common/util/sleep_async.h"
#include "core/record_json.h"
#include "isolate/isolate_test_support.h"
#include "model/cross_file.h"
#include "provider/network/send_presenter.h"
#include "provider/network/server/http_server.h"
#include "provider/network/server/simple_server_route_builder.h"
#include "provider/security_context.h"

namespace bryndle::test {

// A text of the selection, as the send screen makes it from a typed message.
inline CrossFile textItem(const QString& text) {
  CrossFile item;
  item.name = QStringLiteral("message.txt");
  item.fileType = FileType::text;
  item.bytes = text.toUtf8();
  // Counts UTF-8 bytes, not characters: a single "é" gives 2. bytes must be set before it is read
  // here.
  item.size = item.bytes->size();
  return item;
}

// Generous bounds: these tests must hold on a loaded two-core machine.
inline constexpr int kLongWaitMs = 30000;

// RSA keys are slow to make: one identity for the sender and one for the receiver per program.
inline const StoredSecurityContext& senderIdentity() {
  static const StoredSecurityContext identity = generateSecurityContext();
  return identity;
}
// Its certificateHash is the fingerprint that FakeReceiver::device() announces for HTTPS, so
// server and device description must use the same identity.
inline const StoredSecurityContext& receiverIdentity() {
  static const StoredSecurityContext identity = generateSecurityContext();
  return identity;
}

// Left as it is, this is a plain success, which upload() sends when no uploadAnswer is set.
struct FakeAnswer {
  int status = 200;
  QByteArray body = QByteArrayLiteral("{}");
};

struct PrepareRecord {
  QString path;
  std::optional<QString> pin;
  ordered_json body;
};

struct UploadRecord {
  QString path;
  QList<std::pair<QString, QString>> query;
  std::optional<QString> contentType;
  // The length the sender declared, kept apart from body, which holds what really arrived.
  std::optional<std::uint64_t> contentLength;
  QByteArray body;
  bool complete = false;  // the whole body arrived
  bool disconnected = false;
};

// A receiver on 127.0.0.1 with the transfer routes of both versions. It answers transfer
// requests from a script (by default: every file accepted), records what reaches it and
// counts the uploads that run at once.
class FakeReceiver {
 public:
  struct State {
    std::deque<FakeAnswer> prepareAnswers;  // taken one per request; empty: accept all
    std::vector<PrepareRecord> prepares;
    std::vector<UploadRecord> uploads;
    std::vector<QList<std::pair<QString, QString>>> cancels;
    // Called once the body is complete, with the filled record; when unset, the answer is 200.
    std::function<FakeAnswer(const UploadRecord&)> uploadAnswer;
    // Read slowly, so that an upload is still running when a test cancels it; a reader that
    // stopped reading altogether would not see the sender close the connection.
    bool stallUploads = false;
    int acceptCount = -1;  // accept only the first files of an offer; -1: all
    int inFlight = 0;
    // Highest value inFlight has reached, for checking a limit on parallel uploads.
    int maxInFlight = 0;
  };

  explicit FakeReceiver(bool https) {
    SimpleServerRouteBuilder routes;
    // The routes capture this pointer and not the receiver itself, so they do not depend on the
    // receiver's lifetime.
    auto state = state_;
    routes.post(QStringLiteral("/api/skiffra/v2/prepare-upload"),
                [state](IncomingRequest request) { return prepare(state, request, false); });
    routes.post(QStringLiteral("/api/skiffra/v1/send-request"),
                [state](IncomingRequest request) { return prepare(state, request, true); });
    routes.post(QStringLiteral("/api/skiffra/v2/upload"),
                [state](IncomingRequest request) { return upload(state, request); });
    routes.post(QStringLiteral("/api/skiffra/v1/send"),
                [state](IncomingRequest request) { return upload(state, request); });
    for (const auto* path : {"/api/skiffra/v2/cancel", "/api/skiffra/v1/cancel"}) {
      routes.post(QString::fromLatin1(path), [state](IncomingRequest request) -> QCoro::Task<void> {
        state->cancels.push_back(request.query());
        request.respondJson(200);
        co_return;
      });
    }
    server_ = std::make_unique<HttpServer>(std::move(routes));
    std::optional<ServerTlsMaterial> tls;
    if (https) {
      tls = ServerTlsMaterial{receiverIdentity().privateKey.toUtf8(),
                              receiverIdentity().certificate.toUtf8()};
    }
    // Port 0 lets the system pick a free port; device() asks the server for the one it got.
    server_->listen(0, tls);
    https_ = https;
  }

  ~FakeReceiver() { server_->close(); }

  State& state() { return *state_; }

  Device device(const QString& version = QStringLiteral("2.1")) const {
    Device device;
    device.ip = QStringLiteral("127.0.0.1");
    device.version = version;
    device.port = server_->port();
    device.https = https_;
    device.fingerprint = https_ ? receiverIdentity().certificateHash : QString();
    device.alias = QStringLiteral("Receiver");
    return device;
  }

 private:
  // state and request are taken by value so that they live in the coroutine frame across each
  // co_await.
  static QCoro::Task<void> prepare(std::shared_ptr<State> state, IncomingRequest request,
                                   bool legacy) {
    const QByteArray body = co_await request.readBody();
    PrepareRecord record{request.path(), request.queryParameter(QStringLiteral("pin")),
                         parseJson(body.toStdString())};
    // Recorded before the script is consulted, so refused offers count too: two 401 answers and a
    // 403 leave three records.
    state->prepares.push_back(record);
    if (!state->prepareAnswers.empty()) {
      const FakeAnswer answer = state->prepareAnswers.front();
      state->prepareAnswers.pop_front();
      request.respond(answer.status, QByteArrayLiteral("application/json"), answer.body);
      co_return;
    }
    ordered_json tokens = ordered_json::object();
    int accepted = 0;
    for (const auto& [id, file] : record.body["files"].items()) {
      // With acceptCount 2 and three files, the counter passes at 0 and 1 and stops at 2, leaving
      // two tokens. With -1 the first test fails and nothing is counted.
      if (state->acceptCount >= 0 && accepted++ >= state->acceptCount) break;
      tokens[id] = "token-" + id;
    }
    // The older route returns the bare map, {"a": "token-a"}; the newer one nests that map under
    // files, next to the session id.
    ordered_json answer =
        legacy ? tokens : ordered_json{{"sessionId", "remote-1"}, {"files", tokens}};
    request.respondJson(200, answer);
  }

  static QCoro::Task<void> upload(std::shared_ptr<State> state, IncomingRequest request) {
    // An index, not a reference: other uploads may append to the vector while this one is
    // suspended, and reallocation would leave a reference dangling.
    const std::size_t index = state->uploads.size();
    state->uploads.push_back(UploadRecord{request.path(),
                                          request.query(),
                                          request.header("content-type"),
                                          request.contentLength(),
                                          {},
                                          false,
                                          false});
    // Raised before the comparison, so two overlapping uploads give a maximum of 2.
    state->maxInFlight = std::max(state->maxInFlight, ++state->inFlight);
    request.onDisconnected([state, index] { state->uploads[index].disconnected = true; });
    bool ended = false;
    try {
      while (auto chunk = co_await request.readChunk()) {
        state->uploads[index].body += *chunk;
        if (state->stallUploads) co_await sleepAsync(20);
        if (!request.isConnected()) break;
      }
      // The loop also ends when the connection drops, so only a live connection here means the
      // body came to its end.
      ended = request.isConnected();
    } catch (const std::exception&) {
      ended = false;
    }
    // Lowered before the answer goes out, so an upload that the sender starts on receiving it is
    // not counted as overlapping. Catching the exception above makes sure a failed read gets here
    // too.
    --state->inFlight;
    if (!ended || !request.isConnected()) {
      state->uploads[index].disconnected = true;
      co_return;
    }
    // Set before uploadAnswer runs, so the callback sees a finished record.
    state->uploads[index].complete = true;
    const FakeAnswer answer =
        state->uploadAnswer ? state->uploadAnswer(state->uploads[index]) : FakeAnswer{};
    request.respond(answer.status, QByteArrayLiteral("application/json"), answer.body);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::unique_ptr<HttpServer> server_;
  bool https_ = false;
};

// Records what the send service shows and answers PIN requests from a script.
class RecordingSendPresenter final : public SendPresenter {
 public:
  // Calls in the order they came, so a test can compare the whole sequence.
  QStringList events;
  std::deque<std::optional<QString>> pins;  // empty: the user cancels
  QList<bool> pinInvalidFlags;

  void openSendPage(QString sessionId) override { events << QStringLiteral("send:") + sessionId; }
  void openProgressPage(QString sessionId, bool showAppBar, bool closeOnLeave) override {
    // Flags are written as 1 or 0: session-1 with true and false gives "progress:session-1:1:0".
    events << QStringLiteral("progress:%1:%2:%3").arg(sessionId).arg(showAppBar).arg(closeOnLeave);
  }
  void showHomeWithSendTab() override { events << QStringLiteral("home"); }
  QCoro::Task<std::optional<QString>> askPin(bool showInvalid) override {
    // Logged before the script is read, so a prompt that ends in a cancel is recorded as well. A
    // nullopt placed in pins cancels at that turn.
    pinInvalidFlags << showInvalid;
    events << QStringLiteral("pin");
    if (pins.empty()) co_return std::nullopt;
    auto pin = pins.front();
    pins.pop_front();
    co_return pin;
  }
};

// Files made for one test.
class TestFiles {
 public:
  // Replaces a file of the same name. The QFile closes on return, so the content is flushed by the
  // time the caller has the path.
  QString write(const QString& name, const QByteArray& content) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
  }
  QString path(const QString& name) const { return dir_.filePath(name); }

 private:
  // The directory is deleted with this object, so it has to outlive any send that reads from it.
  QTemporaryDir dir_;
};

// Repeatable content in which misplaced data shows. i * 7 alone would repeat every 256 bytes;
// adding i / 251 shifts it, so byte 0 is 0 but byte 256 is 1793 & 0xff = 1.
inline QByteArray patternBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

}  // namespace bryndle::test
