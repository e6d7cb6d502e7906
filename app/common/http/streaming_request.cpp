#include "common/http/streaming_request.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/http/certificate_pinning.h"
#include "common/http/client_connection.h"
#include "common/http/kept_connections.h"
#include "common/http/request_deadline.h"
#include "core/answer_channel.h"

namespace bryndle {
namespace {

namespace http = boost::beast::http;

// The body is read in chunks of this size straight into the buffer that the connection
// encrypts and sends from: large writes keep the system calls and TLS records few, and one
// chunk is all that waits in user space, whatever the file's size.
constexpr qint64 kChunkBytes = 256 * 1024;
// At most this much goes out in one turn of the event loop, so that a cancel, the peer's
// answer or the deadline is seen within milliseconds even while the socket takes everything.
constexpr qint64 kBytesPerTurn = 4 * 1024 * 1024;
// Answers are read in pieces of this size.
constexpr qsizetype kReadBytes = 64 * 1024;

QByteArray requestHead(const ClientRequest& request, const QUrl& url, qint64 contentLength,
                       bool keepAlive) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  const int defaultPort =
      url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';  // an IPv6 address
  QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + ':' +
                    QByteArray::number(url.port(defaultPort)) + "\r\n";
  // A request without a body (a probe) says nothing about one.
  const bool bodiless = contentLength == 0 && (request.method == "GET" || request.method == "HEAD");
  bool typed = bodiless;
  for (const auto& [name, value] : request.headers) {
    const QByteArray lower = name.toLower();
    // Length, host and connection are this connection's own business.
    if (lower == "content-length" || lower == "host" || lower == "connection") continue;
    if (lower == "content-type") typed = true;
    head += name + ": " + value + "\r\n";
  }
  if (!typed) head += "Content-Type: application/octet-stream\r\n";
  if (!bodiless) head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

// One exchange; lives until the coroutine that started it is done. It rides a kept connection
// to the same peer and fingerprint when there is one, and otherwise opens its own, which it
// hands back to `kept` after a clean answer that lets it stay open.
class StreamingExchange : public QObject {
 public:
  StreamingExchange(std::shared_ptr<const ClientTlsContext> tls, std::chrono::milliseconds timeout,
                    const ClientRequest& request, const QUrl& url, std::unique_ptr<QIODevice> body,
                    qint64 contentLength, UploadProgressCallback onProgress,
                    std::shared_ptr<KeptConnections> kept)
      : tls_(std::move(tls)),
        body_(std::move(body)),
        contentLength_(contentLength),
        maxAnswerBytes_(request.maxAnswerBytes),
        onProgress_(std::move(onProgress)),
        kept_(std::move(kept)) {
    https_ = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (https_ && request.expectedFingerprint && !request.expectedFingerprint->isEmpty()) {
      expectedFingerprint_ = request.expectedFingerprint;
    }
    host_ = url.host();
    port_ = static_cast<quint16>(url.port(https_ ? 443 : 80));
    key_ = KeptConnections::keyOf(https_, host_, port_, expectedFingerprint_.value_or(QString()));
    head_ = requestHead(request, url, contentLength, kept_ != nullptr);
    // The head goes out with the body's first bytes, in one record and one segment.
    chunk_.resize(head_.size() + static_cast<qsizetype>(kChunkBytes));
    readBuffer_.resize(kReadBytes);
    armRequestDeadline(timer_, QDeadlineTimer(timeout), [this] { fail(timedOutFailure()); });

    if (ClientConnection* connection = kept_ ? kept_->take(key_) : nullptr) {
      reused_ = true;
      attach(connection);
      // From the event loop, so that the caller waits before the exchange can end; not when
      // the connection was found closed meanwhile and the request moved to a new one.
      QMetaObject::invokeMethod(
          this,
          [this, connection] {
            if (connection_ == connection) startRequest();
          },
          Qt::QueuedConnection);
    } else {
      openConnection();
    }
  }

  ~StreamingExchange() override {
    if (connection_) connection_->abort();
  }

  AnswerChannel<bool> done;
  std::optional<ClientResponse> response;
  std::optional<HttpException> failure;

  void cancel() { fail(cancelledFailure()); }

 private:
  bool ended() const { return response || failure; }

  void openConnection() {
    auto* connection = new ClientConnection(https_ ? tls_ : nullptr);
    attach(connection);
    connection->connectToHost(host_, port_);
  }

  void attach(ClientConnection* connection) {
    connection_ = connection;
    connection_->setParent(this);
    ClientConnection::Handlers handlers;
    handlers.ready = [this] { onConnected(); };
    handlers.failed = [this] { onConnectFailed(); };
    handlers.readable = [this] { onReadable(); };
    handlers.writable = [this] { pump(); };
    connection_->setHandlers(std::move(handlers));
    parser_.emplace();
    // A longer answer fails the exchange as soon as it is seen.
    parser_->body_limit(static_cast<std::uint64_t>(std::max<qint64>(maxAnswerBytes_, 0)));
    parser_->eager(true);
    input_.clear();
    answerBytes_ = 0;
    sent_ = 0;
    connected_ = false;
    headQueued_ = false;
    pendingOffset_ = 0;
    pendingBytes_ = 0;
    pendingBodyBytes_ = 0;
  }

  // Lets go of the connection: with TLS's closing word after a whole exchange, otherwise at
  // once and without a word.
  void detach(bool clean = false) {
    if (!connection_) return;
    connection_->setHandlers({});
    if (clean) {
      connection_->closeCleanly();
    } else {
      connection_->abort();
    }
    connection_->deleteLater();  // possibly inside one of its own handlers
    connection_ = nullptr;
  }

  void fail(HttpException error) {
    if (ended()) return;
    failure = std::move(error);
    end();
  }

  void end(bool clean = false) {
    timer_.stop();
    detach(clean);
    done.resolve(true);
  }

  void onConnected() {
    if (ended()) return;
    if (expectedFingerprint_ &&
        !peerMatchesFingerprint(connection_->peerCertificateDer(), expectedFingerprint_)) {
      fail(fingerprintMismatchFailure());
      return;
    }
    startRequest();
  }

  void onConnectFailed() {
    if (ended()) return;
    if (connection_->peerClosed()) {
      onClosed();
      return;
    }
    const QString text = connection_->errorString();
    fail(HttpException(connection_->failureKind(),
                       text.isEmpty() ? QStringLiteral("The request failed") : text));
  }

  void startRequest() {
    if (ended()) return;
    connected_ = true;
    pump();
  }

  // A kept connection that the peer had closed, or closes before it answers, costs this
  // request a second try on a new connection, from the body's first byte; a connection
  // that the peer has begun to answer on is never retried.
  bool retryOnNewConnection() {
    if (!reused_ || answerBytes_ > 0 || ended() || !body_->reset()) return false;
    reused_ = false;
    detach();
    openConnection();
    return true;
  }

  // Takes the next piece to send into the chunk: the head (once) and what follows of the
  // body. False when everything was sent, or when the body failed the exchange.
  bool fillChunk() {
    qsizetype at = 0;
    if (!headQueued_) {
      std::memcpy(chunk_.data(), head_.constData(), static_cast<size_t>(head_.size()));
      at = head_.size();
      headQueued_ = true;
    }
    const qint64 wanted = std::min(kChunkBytes, contentLength_ - sent_);
    qint64 got = 0;
    if (wanted > 0) {
      got = body_->read(chunk_.data() + at, wanted);
      if (got <= 0) {
        const QString reason =
            got < 0 && !body_->errorString().isEmpty()
                ? body_->errorString()
                : QStringLiteral("The body ended after %1 of the %2 bytes announced")
                      .arg(sent_)
                      .arg(contentLength_);
        fail(HttpException(HttpFailureKind::connection, reason));
        return false;
      }
    }
    pendingOffset_ = 0;
    pendingBytes_ = at + got;
    pendingBodyBytes_ = got;
    return pendingBytes_ > 0;
  }

  // Sends from the chunk while the connection takes it, refilling the chunk from the body.
  void pump() {
    if (ended() || !connected_) return;
    sendWhileTaken();
    // One report per turn, not one per chunk: each is a hop to the thread that shows it.
    // A second try reports only what goes beyond the first one, so progress never falls.
    if (!ended() && onProgress_ && sent_ > reported_) {
      reported_ = sent_;
      onProgress_(sent_, contentLength_);
    }
  }

  void sendWhileTaken() {
    qint64 thisTurn = 0;
    while (true) {
      if (pendingBytes_ == 0 && !fillChunk()) return;
      if (thisTurn >= kBytesPerTurn) {
        connection_->notifyWhenWritable();
        return;
      }
      const qint64 taken = connection_->write(chunk_.constData() + pendingOffset_, pendingBytes_);
      if (taken == 0) return;  // the connection calls again once it takes more
      if (taken == ClientConnection::kClosed) {
        onClosed();
        return;
      }
      if (taken < 0) {
        onBroken();
        return;
      }
      thisTurn += taken;
      pendingOffset_ += taken;
      pendingBytes_ -= taken;
      if (pendingBytes_ == 0) sent_ += std::exchange(pendingBodyBytes_, 0);
    }
  }

  void onReadable() {
    if (ended()) return;
    if (readAnswer()) {
      finishWithAnswer();
      return;
    }
    if (ended()) return;
    if (lastRead_ == ClientConnection::kClosed) {
      onClosed();
    } else if (lastRead_ == ClientConnection::kFailed) {
      onBroken();
    }
  }

  // Reads what arrived into the parser; answers whether the answer is complete. Fails the
  // exchange (and answers false) when the answer cannot be read. `lastRead_` tells how the
  // reading stopped.
  bool readAnswer() {
    lastRead_ = 0;
    while (true) {
      if (!parseInput()) return false;
      if (parser_->is_done()) return true;
      const qint64 got = connection_ ? connection_->read(readBuffer_.data(), readBuffer_.size())
                                     : ClientConnection::kClosed;
      if (got <= 0) {
        lastRead_ = got;
        return false;
      }
      answerBytes_ += got;
      input_.append(readBuffer_.constData(), got);
    }
  }

  bool parseInput() {
    while (!input_.isEmpty() && !parser_->is_done()) {
      boost::beast::error_code error;
      const std::size_t used = parser_->put(
          boost::asio::const_buffer(input_.constData(), static_cast<std::size_t>(input_.size())),
          error);
      input_.remove(0, static_cast<qsizetype>(used));
      if (error == http::error::need_more) break;
      if (error == http::error::body_limit) {
        fail(HttpException(
            HttpFailureKind::connection,
            QStringLiteral("The peer's answer is longer than %1 bytes").arg(maxAnswerBytes_)));
        return false;
      }
      if (error) {
        fail(HttpException(HttpFailureKind::connection,
                           QStringLiteral("The peer's answer could not be read")));
        return false;
      }
    }
    return true;
  }

  void finishWithAnswer() {
    const auto& message = parser_->get();
    response = ClientResponse{static_cast<int>(message.result_int()),
                              QByteArray::fromStdString(message.body())};
    const bool wholeRequestSent =
        connected_ && headQueued_ && pendingBytes_ == 0 && sent_ == contentLength_;
    // Kept only after a clean exchange: the whole body sent, an answer of known length that
    // lets the connection stay, and nothing after it (`keep` looks for that and closes the
    // connection otherwise).
    if (kept_ && connection_ && wholeRequestSent && parser_->keep_alive() && input_.isEmpty()) {
      connection_->setHandlers({});
      kept_->keep(key_, std::exchange(connection_, nullptr));
    }
    end(wholeRequestSent);
  }

  void onClosed() {
    if (ended()) return;
    if (readAnswer()) {
      finishWithAnswer();
      return;
    }
    if (ended()) return;
    // An answer without a length ends with the connection.
    if (parser_->is_header_done() && !parser_->is_done()) {
      boost::beast::error_code error;
      parser_->put_eof(error);
      if (!error && parser_->is_done()) {
        finishWithAnswer();
        return;
      }
    }
    if (retryOnNewConnection()) return;
    fail(HttpException(HttpFailureKind::connection,
                       QStringLiteral("The connection was closed before the peer answered")));
  }

  // The connection failed under a write or a read.
  void onBroken() {
    if (ended()) return;
    const HttpFailureKind kind = connection_->failureKind();
    const QString text = connection_->errorString();
    // A peer that refuses an upload answers and closes without reading the rest, and the
    // write that follows may fail before the answer was read: it may still be there.
    if (readAnswer()) {
      finishWithAnswer();
      return;
    }
    if (ended()) return;
    if (parser_->is_header_done()) {
      onClosed();  // ends the exchange
      return;
    }
    if (retryOnNewConnection()) return;
    fail(HttpException(kind, text.isEmpty() ? QStringLiteral("The request failed") : text));
  }

  std::shared_ptr<const ClientTlsContext> tls_;
  QByteArray head_;
  std::unique_ptr<QIODevice> body_;
  qint64 contentLength_;
  qint64 maxAnswerBytes_;
  UploadProgressCallback onProgress_;
  std::shared_ptr<KeptConnections> kept_;
  bool https_ = false;
  QString host_;
  quint16 port_ = 0;
  QString key_;
  std::optional<QString> expectedFingerprint_;
  QTimer timer_{this};
  ClientConnection* connection_ = nullptr;
  bool reused_ = false;  // the connection came from the kept connections
  bool connected_ = false;
  bool headQueued_ = false;
  qint64 sent_ = 0;  // body bytes the connection has taken
  qint64 reported_ = 0;
  qint64 answerBytes_ = 0;
  // What of the chunk the connection has yet to take, and how much of that is body.
  qsizetype pendingOffset_ = 0;
  qint64 pendingBytes_ = 0;
  qint64 pendingBodyBytes_ = 0;
  qint64 lastRead_ = 0;
  QByteArray chunk_;
  QByteArray readBuffer_;
  QByteArray input_;
  std::optional<http::response_parser<http::string_body>> parser_;
};

}  // namespace

QCoro::Task<ClientResponse> sendStreamingRequest(
    std::shared_ptr<const ClientTlsContext> tls, std::chrono::milliseconds timeout,
    ClientRequest request, QUrl url, std::unique_ptr<QIODevice> body, qint64 contentLength,
    CustomCancelToken cancelToken, UploadProgressCallback onProgress,
    std::shared_ptr<KeptConnections> kept) {
  auto exchange =
      std::make_unique<StreamingExchange>(std::move(tls), timeout, request, url, std::move(body),
                                          contentLength, std::move(onProgress), std::move(kept));
  cancelToken.bind([weak = QPointer<StreamingExchange>(exchange.get())] {
    if (weak) weak->cancel();
  });
  AnswerChannel<bool> done = exchange->done;
  co_await done.wait();
  cancelToken.unbind();
  if (exchange->failure) throw *exchange->failure;
  co_return *exchange->response;
}

}  // namespace bryndle
