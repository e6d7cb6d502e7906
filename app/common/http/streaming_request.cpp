#include "common/http/streaming_request.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <optional>

#include "common/http/certificate_pinning.h"
#include "common/http/kept_connections.h"
#include "common/http/request_deadline.h"
#include "core/answer_channel.h"

namespace bryndle {
namespace {

namespace http = boost::beast::http;

// The body is read in chunks of this size, and is read again only while less than the high
// water mark waits in the socket: large writes keep the system calls and TLS records few,
// and the mark keeps the memory flat whatever the file's size.
constexpr qint64 kChunkBytes = 256 * 1024;
constexpr qint64 kHighWaterBytes = 1024 * 1024;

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
  StreamingExchange(const QSslConfiguration& ssl, std::chrono::milliseconds timeout,
                    const ClientRequest& request, const QUrl& url, std::unique_ptr<QIODevice> body,
                    qint64 contentLength, UploadProgressCallback onProgress,
                    std::shared_ptr<KeptConnections> kept)
      : ssl_(ssl),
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
    chunk_.resize(static_cast<qsizetype>(kChunkBytes));
    armRequestDeadline(timer_, QDeadlineTimer(timeout), [this] { fail(timedOutFailure()); });

    if (QAbstractSocket* socket = kept_ ? kept_->take(key_) : nullptr) {
      reused_ = true;
      attach(socket);
      // From the event loop, so that the caller waits before the exchange can end; not when
      // the connection was found closed meanwhile and the request moved to a new one.
      QMetaObject::invokeMethod(
          this,
          [this, socket] {
            if (socket_ == socket) startRequest();
          },
          Qt::QueuedConnection);
    } else {
      openConnection();
    }
  }

  ~StreamingExchange() override {
    if (socket_) socket_->abort();
  }

  AnswerChannel<bool> done;
  std::optional<ClientResponse> response;
  std::optional<HttpException> failure;

  void cancel() { fail(cancelledFailure()); }

 private:
  bool ended() const { return response || failure; }

  void openConnection() {
    if (https_) {
      auto* socket = new QSslSocket;
      socket->setSslConfiguration(ssl_);
      attach(socket);
      connect(socket, &QSslSocket::encrypted, this, &StreamingExchange::onConnected);
      socket->connectToHostEncrypted(host_, port_);
    } else {
      auto* socket = new QTcpSocket;
      attach(socket);
      connect(socket, &QTcpSocket::connected, this, &StreamingExchange::onConnected);
      socket->connectToHost(host_, port_);
    }
  }

  void attach(QAbstractSocket* socket) {
    socket_ = socket;
    socket_->setParent(this);
    socket_->setProxy(QNetworkProxy::NoProxy);
    if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
      connect(tls, &QSslSocket::encryptedBytesWritten, this, &StreamingExchange::pump);
    }
    connect(socket_, &QAbstractSocket::bytesWritten, this, &StreamingExchange::pump);
    connect(socket_, &QAbstractSocket::readyRead, this, &StreamingExchange::onReadyRead);
    connect(socket_, &QAbstractSocket::disconnected, this, &StreamingExchange::onClosed);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &StreamingExchange::onError);
    parser_.emplace();
    // A longer answer fails the exchange as soon as it is seen.
    parser_->body_limit(static_cast<std::uint64_t>(std::max<qint64>(maxAnswerBytes_, 0)));
    parser_->eager(true);
    input_.clear();
    answerBytes_ = 0;
    sent_ = 0;
    connected_ = false;
  }

  // Lets go of the socket without a word to the peer.
  void detach() {
    if (!socket_) return;
    QObject::disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
    socket_->deleteLater();  // possibly inside one of its own signals
    socket_ = nullptr;
  }

  void fail(HttpException error) {
    if (ended()) return;
    failure = std::move(error);
    end();
  }

  void end() {
    timer_.stop();
    detach();
    done.resolve(true);
  }

  void onConnected() {
    if (ended()) return;
    if (expectedFingerprint_ &&
        !peerMatchesFingerprint(static_cast<QSslSocket*>(socket_)->peerCertificate(),
                                expectedFingerprint_)) {
      fail(fingerprintMismatchFailure());
      return;
    }
    startRequest();
  }

  void startRequest() {
    if (ended()) return;
    connected_ = true;
    socket_->write(head_);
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

  // What the socket holds, before and (over TLS) after encryption.
  qint64 waiting() const {
    qint64 bytes = socket_->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(socket_)) bytes += ssl->encryptedBytesToWrite();
    return bytes;
  }

  // Tops the socket up from the body while little waits in it.
  void pump() {
    if (ended() || !connected_) return;
    while (sent_ < contentLength_ && waiting() < kHighWaterBytes) {
      const qint64 wanted = std::min(kChunkBytes, contentLength_ - sent_);
      const qint64 got = body_->read(chunk_.data(), wanted);
      if (got <= 0) {
        const QString reason =
            got < 0 && !body_->errorString().isEmpty()
                ? body_->errorString()
                : QStringLiteral("The body ended after %1 of the %2 bytes announced")
                      .arg(sent_)
                      .arg(contentLength_);
        fail(HttpException(HttpFailureKind::connection, reason));
        return;
      }
      socket_->write(chunk_.constData(), got);
      sent_ += got;
      // A second try reports only what goes beyond the first one, so progress never falls.
      if (onProgress_ && sent_ > reported_) {
        reported_ = sent_;
        onProgress_(sent_, contentLength_);
      }
      // The progress report may have cancelled the request.
      if (ended()) return;
    }
  }

  void onReadyRead() {
    if (ended()) return;
    if (readAnswer()) finishWithAnswer();
  }

  // Feeds what arrived to the parser; answers whether the answer is complete. Fails the
  // exchange (and answers false) when the answer cannot be read.
  bool readAnswer() {
    const QByteArray arrived = socket_->readAll();
    answerBytes_ += arrived.size();
    input_ += arrived;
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
    return parser_->is_done();
  }

  void finishWithAnswer() {
    const auto& message = parser_->get();
    response = ClientResponse{static_cast<int>(message.result_int()),
                              QByteArray::fromStdString(message.body())};
    // Kept only after a clean exchange: the whole body sent, an answer of known length that
    // lets the connection stay, and nothing after it.
    if (kept_ && connected_ && parser_->keep_alive() && sent_ == contentLength_ &&
        input_.isEmpty() && socket_->bytesAvailable() == 0 && waiting() == 0 &&
        socket_->state() == QAbstractSocket::ConnectedState) {
      QObject::disconnect(socket_, nullptr, this, nullptr);
      kept_->keep(key_, std::exchange(socket_, nullptr));
    }
    end();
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

  void onError(QAbstractSocket::SocketError error) {
    if (ended()) return;
    // A peer that refuses an upload answers and closes without reading the rest, and the
    // write that follows may fail before the answer was read: it may still be in the buffer.
    if (error == QAbstractSocket::RemoteHostClosedError || parser_->is_header_done() ||
        socket_->bytesAvailable() > 0) {
      onClosed();  // ends the exchange, or starts it again on a new connection
      return;
    }
    if (retryOnNewConnection()) return;
    const auto kind = error == QAbstractSocket::SslHandshakeFailedError ||
                              error == QAbstractSocket::SslInternalError ||
                              error == QAbstractSocket::SslInvalidUserDataError
                          ? HttpFailureKind::tls
                          : HttpFailureKind::connection;
    const QString text = socket_->errorString();
    fail(HttpException(kind, text.isEmpty() ? QStringLiteral("The request failed") : text));
  }

  QSslConfiguration ssl_;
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
  QAbstractSocket* socket_ = nullptr;
  bool reused_ = false;  // the socket came from the kept connections
  bool connected_ = false;
  qint64 sent_ = 0;
  qint64 reported_ = 0;
  qint64 answerBytes_ = 0;
  QByteArray chunk_;
  QByteArray input_;
  std::optional<http::response_parser<http::string_body>> parser_;
};

}  // namespace

QCoro::Task<ClientResponse> sendStreamingRequest(
    QSslConfiguration ssl, std::chrono::milliseconds timeout, ClientRequest request, QUrl url,
    std::unique_ptr<QIODevice> body, qint64 contentLength, CustomCancelToken cancelToken,
    UploadProgressCallback onProgress, std::shared_ptr<KeptConnections> kept) {
  auto exchange =
      std::make_unique<StreamingExchange>(ssl, timeout, request, url, std::move(body),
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
