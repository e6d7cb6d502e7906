#include "provider/network/server/http_connection.h"

#include <boost/beast/http/status.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/network/server/http_exchange.h"
#include "provider/network/server/http_limits.h"
#include "provider/network/server/request_target.h"

namespace bryndle {

namespace {

// Up to this, a body is copied behind its head (one TLS record holds 16 KiB).
constexpr qsizetype kAnswerJoinMaxBytes = 16 * 1024;

const Logger& connectionLog() {
  static const Logger logger(logger_names::server);
  return logger;
}

// "HTTP/1.1 200 OK\r\n", appended to an answer being built.
void appendStatusLine(QByteArray& out, int status) {
  const auto reason =
      boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  out += "HTTP/1.1 ";
  out += QByteArray::number(status);
  out += ' ';
  out += QByteArrayView(reason.data(), static_cast<qsizetype>(reason.size()));
  out += "\r\n";
}

}  // namespace

void detail::ParkedCoroutine::resumeLater() {
  if (!handle) return;
  // Resumed from the event loop, never from inside the connection's own code.
  QTimer::singleShot(0, [handle = handle, alive = alive] {
    if (alive && *alive) handle.resume();
  });
}

HttpConnection::HttpConnection(ServerSocket* socket, RequestHandler handler,
                               HttpServerLimits limits, QObject* parent)
    : QObject(parent),
      socket_(socket),
      handler_(std::move(handler)),
      limits_(limits),
      parser_(std::make_unique<RequestParser>()),
      floor_({.graceMs = limits.rateGraceMs,
              .bytesPerSecond = limits.minBytesPerSecond,
              .longestPauseMs = limits.idleTimeoutMs}) {
  socket_->setParent(this);
  socket_->setReadBufferSize(http_limits::kSocketReadBufferBytes);
  clientFingerprint_ = socket_->peerFingerprint();
  peerIp_ = socket_->peerAddress().toString();
  connect(socket_, &ServerSocket::readyRead, this, &HttpConnection::onReadyRead);
  connect(socket_, &ServerSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
  connect(socket_, &ServerSocket::disconnected, this, &HttpConnection::closeNow);
  connect(socket_, &ServerSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error != QAbstractSocket::RemoteHostClosedError) {
      connectionLog().fine(QStringLiteral("Connection error: ") + socket_->errorString());
    }
    closeNow();
  });

  idleTimer_.setSingleShot(true);
  connect(&idleTimer_, &QTimer::timeout, this, [this] {
    socket_->abort();
    closeNow();
  });
  idleTimer_.start(limits_.idleTimeoutMs);
  floorTimer_.setSingleShot(true);
  connect(&floorTimer_, &QTimer::timeout, this, &HttpConnection::onFloorDeadline);
  // The first request's header is waited for from the start.
  floor_.start(now(), /*waiting=*/true);
  armFloor();
  // Bytes may have arrived with the end of the TLS handshake, before anybody listened.
  QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() {
  if (phase_ != Phase::closed) {
    socket_->abort();
    closeNow();
  }
}

void HttpConnection::abort() {
  if (phase_ == Phase::closed) return;
  socket_->abort();
  closeNow();
}

HttpConnection::Standing HttpConnection::standing() const {
  if (phase_ == Phase::handling || phase_ == Phase::draining)
    return floor_.isWaiting() ? Standing::awaitingPeer : Standing::busy;
  return requestsBegun_ == 0 ? Standing::unproven : Standing::idle;
}

qint64 HttpConnection::peerBytesPerSecond() const { return floor_.bytesPerSecond(now()); }

qint64 HttpConnection::now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void HttpConnection::armFloor() {
  const qint64 left = std::max<qint64>(1, floor_.remainingMs(now()));
  // Later bytes only put the deadline off, so a deadline already set is kept unless it lies
  // beyond this one: it is looked at again when it comes.
  if (!floorTimer_.isActive() || floorTimer_.remainingTime() > left)
    floorTimer_.start(static_cast<int>(std::min<qint64>(left, INT_MAX)));
}

void HttpConnection::onFloorDeadline() {
  // Armed again when we wait for the peer again.
  if (!floor_.isWaiting()) return;
  const qint64 left = floor_.remainingMs(now());
  if (left > 0) {
    floorTimer_.start(static_cast<int>(std::min<qint64>(left, INT_MAX)));
    return;
  }
  connectionLog().fine(
      (phase_ == Phase::header
           ? QStringLiteral("Dropped a connection whose request came too slowly from ")
           : QStringLiteral("Dropped a request whose body came too slowly from ")) +
      peerIp_);
  socket_->abort();
  closeNow();
}

bool HttpConnection::isCurrent(const detail::Exchange& exchange) const {
  return phase_ == Phase::handling && exchange_.get() == &exchange;
}

void HttpConnection::onReadyRead() {
  switch (phase_) {
    case Phase::header: {
      // Qt signals new bytes only once, so read until the header is in or nothing is left.
      // A client that sends requests but does not read the answers gets no more answers
      // until it reads; its unread requests stay in the kernel, and the idle time-out ends it.
      // Pipelined requests beyond a few wait for the next turn of the event loop, so that a
      // burst of them holds up nothing else (a TLS socket signals new bytes many times in one
      // turn, so the count is kept across calls until the scheduled parsing runs).
      while (phase_ == Phase::header && !writeBufferFull()) {
        if (begunThisTurn_ >= http_limits::kRequestsPerTurn) {
          scheduleParsing();
          break;
        }
        // A kept connection's next request is measured from its first byte.
        if (!floor_.isActive() && (!input_.isEmpty() || socket_->bytesAvailable() > 0))
          floor_.start(now(), /*waiting=*/true);
        const qint64 room = http_limits::kMaxHeaderBytes + 1 - input_.size();
        if (room > 0 && socket_->bytesAvailable() > 0) {
          const QByteArray bytes = socket_->read(room);
          floor_.received(bytes.size(), now());
          input_.append(bytes);
        }
        if (parseHeader()) {
          ++begunThisTurn_;
          continue;
        }
        if (socket_->bytesAvailable() <= 0) break;
      }
      // A header that is not in yet: the deadline only now, a whole one needs none.
      if (phase_ == Phase::header && floor_.isActive()) armFloor();
      break;
    }
    case Phase::handling:
      // Body bytes are read only while the handler waits for them: the back-pressure.
      if (exchange_ && exchange_->reader) pullBody(*exchange_);
      break;
    case Phase::draining:
      drain();
      break;
    case Phase::lingering:
    case Phase::closing:
      socket_->readAll();
      break;
    case Phase::closed:
      break;
  }
}

bool HttpConnection::parseHeader() {
  if (input_.isEmpty()) return false;
  const std::size_t used =
      parser_->feedHeader(input_.constData(), static_cast<std::size_t>(input_.size()));
  input_.remove(0, static_cast<qsizetype>(used));
  if (const auto failure = parser_->failure()) {
    if (*failure == RequestParser::Failure::headerTooLarge) {
      refuse(431, QByteArrayLiteral("Request header fields too large"));
    } else if (*failure == RequestParser::Failure::unknownTransferCoding) {
      refuse(501, QByteArrayLiteral("Transfer coding not implemented"));
    } else {
      refuse(400, QByteArrayLiteral("Bad request"));
    }
    return true;
  }
  if (parser_->headerDone()) {
    startExchange();
    return true;
  }
  if (input_.size() > static_cast<qsizetype>(http_limits::kMaxHeaderBytes)) {
    refuse(431, QByteArrayLiteral("Request header fields too large"));
    return true;
  }
  return false;
}

void HttpConnection::refuse(int status, const QByteArray& text) {
  connectionLog().fine(
      QStringLiteral("Refused a request from %1 with %2").arg(peerIp_).arg(status));
  QByteArray answer;
  appendStatusLine(answer, status);
  answer += "content-type: text/plain; charset=utf-8\r\ncontent-length: " +
            QByteArray::number(text.size()) + "\r\nconnection: close\r\n\r\n" + text;
  socket_->write(answer);
  lingerClose();
}

void HttpConnection::refuseBrokenBody() {
  if (!exchange_ || exchange_->headersSent) {
    // Part of an answer is out: nothing more can be said on this connection.
    abort();
    return;
  }
  // The client learns why, as for a broken header; the handler sees its body break off, and
  // whatever it answers goes nowhere.
  auto exchange = std::exchange(exchange_, nullptr);
  exchange->connection = nullptr;
  exchange->gone = true;
  exchange->wakeReader();
  exchange->wakeWriter();
  for (auto& callback : std::exchange(exchange->onGone, {})) callback();
  refuse(400, QByteArrayLiteral("Bad request"));
}

void HttpConnection::startExchange() {
  idleTimer_.stop();
  phase_ = Phase::handling;
  // The body is measured once its handler waits for it; what came with the header counts.
  if (parser_->done()) {
    floor_.stop();
  } else {
    floor_.start(now(), /*waiting=*/false);
    floor_.received(input_.size(), now());
  }
  ++requestsBegun_;
  bodyBytesParsed_ = 0;
  writeShutDown_ = false;
  const RequestHead& head = parser_->head();

  auto exchange = std::make_shared<detail::Exchange>();
  exchange->connection = this;
  exchange->head = head;
  RequestTarget target = parseRequestTarget(head.target);
  exchange->path = std::move(target.path);
  exchange->query = std::move(target.query);
  exchange->remoteAddress = socket_->peerAddress();
  exchange->remoteIp = peerIp_;
  exchange->clientFingerprint = clientFingerprint_;
  exchange->bodyDone = parser_->done();
  suppressBody_ = head.method == QLatin1String("HEAD");
  closeAfterAnswer_ = !head.keepAlive;
  exchange_ = exchange;

  handler_(IncomingRequest(std::move(exchange)));
}

void HttpConnection::sendContinue(detail::Exchange& exchange) {
  if (!isCurrent(exchange) || exchange.continueSent || exchange.headersSent ||
      !exchange.head.expectContinue)
    return;
  exchange.continueSent = true;
  socket_->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
}

HttpConnection::BodyStep HttpConnection::parseBodyBytes(qint64 wanted) {
  if (input_.isEmpty()) {
    if (socket_->bytesAvailable() <= 0) return BodyStep::needMore;
    input_ = socket_->read(std::clamp<qint64>(wanted, 1, http_limits::kBodyChunkBytes));
    floor_.received(input_.size(), now());
  }
  // What the parser uses leaves the front of the input; a plain body's bytes read whole travel
  // on without a copy. The parser reads a chunk's size line only from at least five bytes (the
  // shortest: the last chunk); a valid chunked body always has that many more to come after
  // any chunk's data.
  const auto feed = [this]() -> std::size_t {
    if (parser_->head().chunked && input_.size() < 5) return 0;
    return parser_->feedBody(input_);
  };
  std::size_t used = feed();
  // A chunk's size line (or the last chunk's trailer) is parsed only whole: when the parser
  // takes nothing from what is here, it needs the bytes that follow.
  while (used == 0 && !parser_->failure() && socket_->bytesAvailable() > 0 &&
         input_.size() <= static_cast<qsizetype>(http_limits::kMaxHeaderBytes)) {
    const QByteArray more = socket_->read(http_limits::kBodyChunkBytes);
    floor_.received(more.size(), now());
    input_.append(more);
    used = feed();
  }
  if (parser_->failure() ||
      (used == 0 && input_.size() > static_cast<qsizetype>(http_limits::kMaxHeaderBytes))) {
    connectionLog().fine(QStringLiteral("Malformed request body from ") +
                         socket_->peerAddress().toString());
    return BodyStep::failed;
  }
  return used == 0 ? BodyStep::needMore : BodyStep::progressed;
}

void HttpConnection::pullBody(detail::Exchange& exchange) {
  if (!isCurrent(exchange) || exchange.bodyDone) return;
  while (!parser_->done() && parser_->pendingBodySize() < http_limits::kBodyChunkBytes) {
    // No more than a chunk's worth is handed over at once.
    const BodyStep step = parseBodyBytes(http_limits::kBodyChunkBytes - parser_->pendingBodySize());
    if (step == BodyStep::failed) {
      refuseBrokenBody();
      return;
    }
    if (step == BodyStep::needMore) break;
  }
  const QByteArray parsed = parser_->takeBody();
  bodyBytesParsed_ += parsed.size();
  exchange.pendingBody.append(parsed);
  exchange.bodyDone = parser_->done();
  if (!exchange.pendingBody.isEmpty() || exchange.bodyDone) {
    // The handler has work: until it waits again, the time is not the peer's.
    floor_.setWaiting(false, now());
    exchange.wakeReader();
  } else if (exchange.reader) {
    // The handler waits for body bytes: a peer that falls below the floor loses the request,
    // and its handler sees the body break off.
    floor_.setWaiting(true, now());
    armFloor();
  }
}

void HttpConnection::writeHead(detail::Exchange& exchange, int status, const HttpHeaders& headers,
                               std::optional<qint64> contentLength) {
  if (!isCurrent(exchange)) return;
  socket_->write(answerHead(exchange, status, headers, contentLength));
}

void HttpConnection::writeAnswer(detail::Exchange& exchange, int status, const HttpHeaders& headers,
                                 const QByteArray& body) {
  if (!isCurrent(exchange)) return;
  // The head and a short body leave together: one TLS record, one system call. A long body
  // (the answer to 100,000 offered files) goes as it is, so the socket shares it uncopied.
  const bool together = suppressBody_ || body.size() <= kAnswerJoinMaxBytes;
  QByteArray answer = answerHead(exchange, status, headers, body.size(),
                                 together && !suppressBody_ ? body.size() : 0);
  if (together && !suppressBody_) answer += body;
  socket_->write(answer);
  if (!together) socket_->write(body);
  endResponse(exchange);
}

QByteArray HttpConnection::answerHead(detail::Exchange& exchange, int status,
                                      const HttpHeaders& headers,
                                      std::optional<qint64> contentLength, qsizetype bodyRoom) {
  exchange.headersSent = true;
  if (!exchange.bodyDone) {
    // An answer before the whole body: a short rest is read and dropped so the connection can
    // serve the next request; anything else ends the connection after the answer.
    const auto& head = exchange.head;
    const bool drainable =
        !head.chunked && head.contentLength &&
        static_cast<qint64>(*head.contentLength) - bodyBytesParsed_ <= http_limits::kDrainMaxBytes;
    if (!drainable) closeAfterAnswer_ = true;
  }
  if (!contentLength) closeAfterAnswer_ = true;

  // Built in place, with room for a body that goes out with it.
  QByteArray out;
  out.reserve(256 + bodyRoom);
  appendStatusLine(out, status);
  for (const auto& [name, value] : headers) {
    if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
        name.compare("connection", Qt::CaseInsensitive) == 0) {
      continue;
    }
    // A value built from outside text must never start a header or an answer of its own.
    if (name.isEmpty() || name.contains('\r') || name.contains('\n') || name.contains(':') ||
        value.contains('\r') || value.contains('\n')) {
      connectionLog().warning(QStringLiteral("Dropped a malformed answer header"));
      continue;
    }
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (contentLength) {
    out += "content-length: ";
    out += QByteArray::number(*contentLength);
    out += "\r\n";
  }
  if (closeAfterAnswer_) out += "connection: close\r\n";
  out += "\r\n";
  return out;
}

void HttpConnection::writeBody(detail::Exchange& exchange, const QByteArray& bytes) {
  if (!isCurrent(exchange) || suppressBody_) return;
  socket_->write(bytes);
}

void HttpConnection::endResponse(detail::Exchange& exchange) {
  if (!isCurrent(exchange)) return;
  exchange.responseEnded = true;
  finishExchange();
}

qint64 HttpConnection::bytesQueued() const { return socket_->bytesToWrite(); }

bool HttpConnection::writeBufferFull() const {
  return bytesQueued() > http_limits::kWriteHighWaterBytes;
}

void HttpConnection::onBytesWritten() {
  if (exchange_ && exchange_->writer && !writeBufferFull()) exchange_->wakeWriter();
  if (phase_ == Phase::header && !writeBufferFull()) scheduleParsing();
  // The answer is out: stop sending but keep reading, so unread request bytes do not turn our
  // close into a reset that could destroy the answer on its way. Over TLS the peer's close
  // (or the linger time-out) ends the connection.
  if (phase_ == Phase::lingering && !writeShutDown_ && bytesQueued() == 0 && !socket_->isTls()) {
    writeShutDown_ = true;
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
  }
}

void HttpConnection::finishExchange() {
  floor_.stop();
  auto exchange = std::exchange(exchange_, nullptr);
  if (!closeAfterAnswer_ && !parser_->done()) {
    // The rest of a short body still reaches a handler that reads it after answering.
    drainingExchange_ = std::move(exchange);
  } else {
    exchange->connection = nullptr;
  }
  if (closeAfterAnswer_) {
    if (parser_->done() && input_.isEmpty() && socket_->bytesAvailable() == 0) {
      phase_ = Phase::closing;
      idleTimer_.start(limits_.idleTimeoutMs);
      socket_->disconnectFromHost();
    } else {
      lingerClose();
    }
  } else if (!parser_->done()) {
    drain();
  } else {
    nextRequest();
  }
}

void HttpConnection::drain() {
  if (phase_ != Phase::draining) {
    phase_ = Phase::draining;
    idleTimer_.start(limits_.idleTimeoutMs);
    floor_.start(now(), /*waiting=*/true);
  }
  while (!parser_->done()) {
    const BodyStep step = parseBodyBytes();
    const QByteArray parsed = parser_->takeBody();
    if (drainingExchange_ && !parsed.isEmpty()) {
      drainingExchange_->pendingBody.append(parsed);
      drainingExchange_->wakeReader();
    }
    if (step == BodyStep::failed) {
      abort();
      return;
    }
    if (step == BodyStep::needMore) {
      armFloor();
      return;
    }
  }
  floor_.stop();
  if (auto exchange = std::exchange(drainingExchange_, nullptr)) {
    exchange->bodyDone = true;
    exchange->connection = nullptr;
    exchange->wakeReader();
  }
  nextRequest();
}

void HttpConnection::lingerClose() {
  phase_ = Phase::lingering;
  floor_.stop();
  input_.clear();
  idleTimer_.start(limits_.lingerTimeoutMs);
  socket_->readAll();
  onBytesWritten();
}

void HttpConnection::nextRequest() {
  floor_.stop();
  parser_ = std::make_unique<RequestParser>();
  phase_ = Phase::header;
  closeAfterAnswer_ = false;
  idleTimer_.start(limits_.idleTimeoutMs);
  scheduleParsing();
}

void HttpConnection::scheduleParsing() {
  // A pipelined request may already be waiting; parse it from the event loop, not from here.
  // One call waits at a time: each would go on to parse a few more requests.
  if (parsingScheduled_ || (input_.isEmpty() && socket_->bytesAvailable() <= 0)) return;
  parsingScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        parsingScheduled_ = false;
        begunThisTurn_ = 0;
        if (phase_ == Phase::header) onReadyRead();
      },
      Qt::QueuedConnection);
}

void HttpConnection::closeNow() {
  if (phase_ == Phase::closed) return;
  phase_ = Phase::closed;
  idleTimer_.stop();
  floorTimer_.stop();
  floor_.stop();
  if (auto exchange = std::exchange(exchange_, nullptr)) {
    exchange->connection = nullptr;
    exchange->gone = true;
    exchange->wakeReader();
    exchange->wakeWriter();
    for (auto& callback : std::exchange(exchange->onGone, {})) callback();
  }
  if (auto exchange = std::exchange(drainingExchange_, nullptr)) {
    exchange->connection = nullptr;
    exchange->gone = true;
    exchange->wakeReader();
  }
  Q_EMIT closed();
}

}  // namespace bryndle
