/*
 * Sends one HTTP request whose body is streamed from a device, and returns the answer through a
 * coroutine. The coroutine creates an exchange that owns its socket, waits on the exchange's
 * channel, then throws the failure or returns the response. Inside, socket signals drive
 * everything: connecting sends the head, drained writes pull in more of the body, and arriving
 * bytes go through an incremental parser. Answer, error, timeout and cancellation all finish in
 * the same place, and the first to get there decides the outcome.
 */
#include "provider/network/http/streaming_request.h"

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

#include "core/answer_channel.h"
#include "provider/network/http/certificate_pinning.h"
#include "provider/network/http/request_deadline.h"

namespace bryndle {
namespace {

namespace http = boost::beast::http;

// The body is read in chunks of this size, and is read again only while less than the high
// water mark waits in the socket: large writes keep the system calls and TLS records few,
// and the mark keeps the memory flat whatever the file's size.
constexpr qint64 kChunkBytes = 256 * 1024;
constexpr qint64 kHighWaterBytes = 1024 * 1024;

// Writes the request line and headers by hand. For path /a with query b=1 over https and no
// explicit port, the target is /a?b=1 and the Host header ends in :443, as the port is written
// even when it is the default.
QByteArray requestHead(const ClientRequest& request, const QUrl& url, qint64 contentLength) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';  // an IPv6 address
  QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + ':' +
                    QByteArray::number(url.port(defaultPort)) + "\r\n";
  // A request without a body (a probe) says nothing about one.
  const bool bodiless = contentLength == 0 && (request.method == "GET" || request.method == "HEAD");
  // Starting as true for a bodiless request keeps the default content type from being added below.
  bool typed = bodiless;
  for (const auto& [name, value] : request.headers) {
    // The lower-case copy serves the comparisons only; the header goes out with the name as the
    // caller spelled it.
    const QByteArray lower = name.toLower();
    // Length, host and connection are this connection's own business.
    if (lower == "content-length" || lower == "host" || lower == "connection") continue;
    if (lower == "content-type") typed = true;
    head += name + ": " + value + "\r\n";
  }
  if (!typed) head += "Content-Type: application/octet-stream\r\n";
  // An empty POST is not bodiless, so it still announces a length of 0 and the peer does not wait
  // for a body.
  if (!bodiless) head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
  // The socket serves one exchange, and closing it also marks the end of an answer that carries no
  // length.
  head += "Connection: close\r\n\r\n";
  return head;
}

// One exchange on its own socket; lives until the coroutine that started it is done.
class StreamingExchange : public QObject {
 public:
  StreamingExchange(const QSslConfiguration& ssl, std::chrono::milliseconds timeout,
                    const ClientRequest& request, const QUrl& url, std::unique_ptr<QIODevice> body,
                    qint64 contentLength, UploadProgressCallback onProgress)
      : head_(requestHead(request, url, contentLength)),
        body_(std::move(body)),
        contentLength_(contentLength),
        maxAnswerBytes_(request.maxAnswerBytes),
        onProgress_(std::move(onProgress)) {
    // An empty fingerprint counts as none, so the peer check is skipped rather than compared with
    // an empty string.
    if (request.expectedFingerprint && !request.expectedFingerprint->isEmpty()) {
      expectedFingerprint_ = request.expectedFingerprint;
    }
    // A longer answer fails the exchange as soon as it is seen.
    parser_.body_limit(static_cast<std::uint64_t>(std::max<qint64>(request.maxAnswerBytes, 0)));
    // Without eager mode the parser stops after the header and would need another call for body
    // bytes that are already in the buffer.
    parser_.eager(true);
    chunk_.resize(static_cast<qsizetype>(kChunkBytes));

    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (https) {
      auto* socket = new QSslSocket(this);
      socket->setSslConfiguration(ssl);
      socket_ = socket;
      // Over TLS the start signal is encrypted, not connected: the peer certificate is known by
      // then and nothing of the request leaves before the handshake is done.
      connect(socket, &QSslSocket::encrypted, this, &StreamingExchange::onConnected);
      // Encrypted bytes count towards the high water mark, so their draining must wake the pump as
      // well.
      connect(socket, &QSslSocket::encryptedBytesWritten, this, &StreamingExchange::pump);
    } else {
      // A plain connection has no certificate to compare. Clearing the value also keeps
      // onConnected from casting a plain socket to QSslSocket.
      expectedFingerprint_.reset();
      socket_ = new QTcpSocket(this);
      connect(socket_, &QTcpSocket::connected, this, &StreamingExchange::onConnected);
    }
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QAbstractSocket::bytesWritten, this, &StreamingExchange::pump);
    connect(socket_, &QAbstractSocket::readyRead, this, &StreamingExchange::onReadyRead);
    connect(socket_, &QAbstractSocket::disconnected, this, &StreamingExchange::onClosed);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &StreamingExchange::onError);
    // The time runs from construction, so connecting and the handshake use up part of it.
    armRequestDeadline(timer_, QDeadlineTimer(timeout), [this] { fail(timedOutFailure()); });

    const quint16 port = static_cast<quint16>(url.port(https ? 443 : 80));
    if (https) {
      static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(url.host(), port);
    } else {
      socket_->connectToHost(url.host(), port);
    }
  }

  ~StreamingExchange() override {
    // The socket is a child object and would otherwise be deleted in the QObject destructor, after
    // the members its signal handlers use are gone.
    if (socket_) socket_->abort();
  }

  // Resolved once the exchange has ended; by then exactly one of response and failure is set.
  AnswerChannel<bool> done;
  std::optional<ClientResponse> response;
  std::optional<HttpException> failure;

  void cancel() { fail(cancelledFailure()); }

 private:
  bool ended() const { return response || failure; }

  // Later failures are dropped, so a cancellation after the answer or an error caused by the abort
  // changes nothing.
  void fail(HttpException error) {
    if (ended()) return;
    failure = std::move(error);
    end();
  }

  // Call this only after response or failure is set: abort can emit disconnected at once, and
  // onClosed then relies on ended() to return early.
  void end() {
    timer_.stop();
    socket_->abort();
    done.resolve(true);
  }

  void onConnected() {
    if (ended()) return;
    // The check comes before the first write, so a peer with the wrong certificate receives
    // neither head nor body.
    if (expectedFingerprint_ &&
        !peerMatchesFingerprint(static_cast<QSslSocket*>(socket_)->peerCertificate(), expectedFingerprint_)) {
      fail(fingerprintMismatchFailure());
      return;
    }
    // Write signals can arrive during the TLS handshake; until this flag is set, pump ignores them
    // and the body cannot overtake the head.
    connected_ = true;
    socket_->write(head_);
    pump();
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
    // The mark is tested before each chunk, not after. With just under 1024 KiB waiting one more
    // chunk of 256 KiB is added, so about 1280 KiB can be held.
    while (sent_ < contentLength_ && waiting() < kHighWaterBytes) {
      // The last read is cut to what was announced: a body of 600 KiB goes out as 256, 256 and 88
      // KiB, and surplus data in the device is never sent.
      const qint64 wanted = std::min(kChunkBytes, contentLength_ - sent_);
      const qint64 got = body_->read(chunk_.data(), wanted);
      // Bytes are still owed here, so even a read of 0 is a failure: the peer would wait for the
      // rest of the announced length.
      if (got <= 0) {
        const QString reason = got < 0 && !body_->errorString().isEmpty()
                                   ? body_->errorString()
                                   : QStringLiteral("The body ended after %1 of the %2 bytes announced")
                                         .arg(sent_)
                                         .arg(contentLength_);
        fail(HttpException(HttpFailureKind::connection, reason));
        return;
      }
      socket_->write(chunk_.constData(), got);
      sent_ += got;
      // Progress counts bytes handed to the socket, some of which may still be waiting there.
      if (onProgress_) onProgress_(sent_, contentLength_);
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
    input_ += socket_->readAll();
    while (!input_.isEmpty() && !parser_.is_done()) {
      boost::beast::error_code error;
      const std::size_t used = parser_.put(
          boost::asio::const_buffer(input_.constData(), static_cast<std::size_t>(input_.size())), error);
      // The parser reports how much it used; the unused tail stays in input_ and is offered again
      // together with the next bytes.
      input_.remove(0, static_cast<qsizetype>(used));
      // A header cut in the middle is no error, so this test must come before the general one
      // below.
      if (error == http::error::need_more) break;
      if (error == http::error::body_limit) {
        fail(HttpException(HttpFailureKind::connection,
                           QStringLiteral("The peer's answer is longer than %1 bytes").arg(maxAnswerBytes_)));
        return false;
      }
      if (error) {
        fail(HttpException(HttpFailureKind::connection, QStringLiteral("The peer's answer could not be read")));
        return false;
      }
    }
    return parser_.is_done();
  }

  void finishWithAnswer() {
    const auto& message = parser_.get();
    response = ClientResponse{static_cast<int>(message.result_int()),
                              QByteArray::fromStdString(message.body())};
    end();
  }

  // Bytes may still be buffered when the connection closes, so they are parsed before the close is
  // judged.
  void onClosed() {
    if (ended()) return;
    if (readAnswer()) {
      finishWithAnswer();
      return;
    }
    // readAnswer also returns false after it has failed the exchange, and that more precise
    // failure must stand.
    if (ended()) return;
    // An answer without a length ends with the connection.
    if (parser_.is_header_done() && !parser_.is_done()) {
      boost::beast::error_code error;
      parser_.put_eof(error);
      if (!error && parser_.is_done()) {
        finishWithAnswer();
        return;
      }
    }
    fail(HttpException(HttpFailureKind::connection,
                       QStringLiteral("The connection was closed before the peer answered")));
  }

  void onError(QAbstractSocket::SocketError error) {
    if (ended()) return;
    // A peer that refuses an upload answers and closes without reading the rest, and the
    // write that follows may fail before the answer was read: it may still be in the buffer.
    if (error == QAbstractSocket::RemoteHostClosedError || parser_.is_header_done() ||
        socket_->bytesAvailable() > 0) {
      onClosed();
      if (ended()) return;
    }
    // Handshake and TLS setup errors get their own kind so that callers can tell them from an
    // unreachable peer.
    const auto kind = error == QAbstractSocket::SslHandshakeFailedError ||
                              error == QAbstractSocket::SslInternalError ||
                              error == QAbstractSocket::SslInvalidUserDataError
                          ? HttpFailureKind::tls
                          : HttpFailureKind::connection;
    const QString text = socket_->errorString();
    fail(HttpException(kind, text.isEmpty() ? QStringLiteral("The request failed") : text));
  }

  QByteArray head_;
  std::unique_ptr<QIODevice> body_;
  qint64 contentLength_;
  qint64 maxAnswerBytes_;
  UploadProgressCallback onProgress_;
  std::optional<QString> expectedFingerprint_;
  QTimer timer_{this};
  QAbstractSocket* socket_ = nullptr;
  bool connected_ = false;
  qint64 sent_ = 0;
  QByteArray chunk_;
  QByteArray input_;
  http::response_parser<http::string_body> parser_;
};

}  // namespace

// The parameters are taken by value because the coroutine outlives the call expression, and
// references could dangle after the first suspension.
QCoro::Task<ClientResponse> sendStreamingRequest(QSslConfiguration ssl,
                                                 std::chrono::milliseconds timeout,
                                                 ClientRequest request, QUrl url,
                                                 std::unique_ptr<QIODevice> body,
                                                 qint64 contentLength,
                                                 CustomCancelToken cancelToken,
                                                 UploadProgressCallback onProgress) {
  auto exchange = std::make_unique<StreamingExchange>(ssl, timeout, request, url, std::move(body),
                                                      contentLength, std::move(onProgress));
  // The token may outlive the exchange; the weak pointer turns a late cancel into a no-op.
  cancelToken.bind([weak = QPointer<StreamingExchange>(exchange.get())] {
    if (weak) weak->cancel();
  });
  AnswerChannel<bool> done = exchange->done;
  co_await done.wait();
  cancelToken.unbind();
  // The exception is thrown as a copy, since the exchange that holds the original is destroyed
  // while the stack unwinds.
  if (exchange->failure) throw *exchange->failure;
  co_return *exchange->response;
}

}  // namespace bryndle
