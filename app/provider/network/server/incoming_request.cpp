/*
 * Gives a handler its view of one request: its fields, its body as it arrives, and the ways to
 * answer it. Copies of the handle share one Exchange, through which they reach the connection.
 * Reading parks the coroutine in the exchange's `reader` until body bytes come; a streamed answer
 * parks in `writer` until the socket has room. An answer is either one respond call or
 * beginResponse(), then writeBody() calls, then endResponse(), and headersSent keeps a second one
 * from starting. Once the connection is gone, answers are dropped silently, while a body cut short
 * makes the reader throw.
 */
#include "provider/network/server/incoming_request.h"

#include <QFile>

#include "provider/network/server/http_connection.h"
#include "provider/network/server/http_error.h"
#include "provider/network/server/http_exchange.h"

namespace bryndle {

namespace {

// The accessors return references, so an empty handle needs a string that outlives the call.
const QString& emptyText() {
  static const QString empty;
  return empty;
}

// Waits for body bytes, the end of the body, or the end of the connection.
class ChunkAwaiter {
 public:
  explicit ChunkAwaiter(std::shared_ptr<detail::Exchange> exchange)
      : exchange_(std::move(exchange)) {}
  // Takes the flag along: a moved-from awaiter has a null alive_, so its destructor does not mark
  // the parked coroutine as dead.
  ChunkAwaiter(ChunkAwaiter&& other) noexcept
      : exchange_(std::move(other.exchange_)), alive_(std::move(other.alive_)) {}
  ChunkAwaiter(const ChunkAwaiter&) = delete;
  ChunkAwaiter& operator=(const ChunkAwaiter&) = delete;
  // The exchange holds a copy of the flag beside the coroutine handle. Clearing it tells that side
  // that the handle may no longer be resumed, as when the coroutine is destroyed while parked.
  ~ChunkAwaiter() {
    if (alive_) *alive_ = false;
  }

  // A missing connection counts as ready, since nobody would be left to wake the reader.
  // await_suspend() relies on this when it uses the connection without a check.
  bool await_ready() const noexcept {
    return exchange_->gone || exchange_->bodyDone || !exchange_->pendingBody.isEmpty() ||
           !exchange_->connection;
  }
  bool await_suspend(std::coroutine_handle<> handle) {
    auto connection = exchange_->connection;
    // Goes before the wait, because a client that expects it may hold back its body until it
    // comes.
    connection->sendContinue(*exchange_);
    // Body bytes that are already buffered are taken at once, without a turn of the event
    // loop; only a reader that has to wait for the socket parks.
    connection->pullBody(*exchange_);
    // Returning false resumes the coroutine at once, without parking.
    if (await_ready()) return false;
    alive_ = std::make_shared<bool>(true);
    // The exchange has room for one reader, so a handler must finish one read before it starts the
    // next: a second parking would replace this handle.
    exchange_->reader = {handle, alive_};
    // Arms the deadline of a body that stops arriving, now that somebody waits for it.
    if (auto still = exchange_->connection) still->pullBody(*exchange_);
    return true;
  }
  std::optional<QByteArray> await_resume() {
    // Buffered bytes come first, even if the body has ended or the connection is gone. When the
    // last bytes and bodyDone arrive together, this read returns the bytes and the next one
    // returns nullopt.
    if (!exchange_->pendingBody.isEmpty())
      return std::exchange(exchange_->pendingBody, QByteArray());
    if (exchange_->bodyDone) return std::nullopt;
    throw HttpBodyError("The connection closed before the end of the request body");
  }

 private:
  std::shared_ptr<detail::Exchange> exchange_;
  std::shared_ptr<bool> alive_;
};

// Waits until the socket has room for more of a streamed answer, or the client is gone.
class WriteRoomAwaiter {
 public:
  explicit WriteRoomAwaiter(std::shared_ptr<detail::Exchange> exchange)
      : exchange_(std::move(exchange)) {}
  WriteRoomAwaiter(WriteRoomAwaiter&& other) noexcept
      : exchange_(std::move(other.exchange_)), alive_(std::move(other.alive_)) {}
  WriteRoomAwaiter(const WriteRoomAwaiter&) = delete;
  WriteRoomAwaiter& operator=(const WriteRoomAwaiter&) = delete;
  ~WriteRoomAwaiter() {
    if (alive_) *alive_ = false;
  }

  // Without a connection the awaiter does not park, and await_resume() then reports false.
  bool await_ready() const noexcept {
    return !exchange_->connection || !exchange_->connection->writeBufferFull();
  }
  void await_suspend(std::coroutine_handle<> handle) {
    alive_ = std::make_shared<bool>(true);
    exchange_->writer = {handle, alive_};
  }
  // False tells a streaming handler to stop producing: the client is gone.
  bool await_resume() const { return exchange_->connection && !exchange_->gone; }

 private:
  std::shared_ptr<detail::Exchange> exchange_;
  std::shared_ptr<bool> alive_;
};

}  // namespace

IncomingRequest::IncomingRequest(std::shared_ptr<detail::Exchange> exchange)
    : exchange_(std::move(exchange)) {}

const QString& IncomingRequest::method() const {
  return exchange_ ? exchange_->head.method : emptyText();
}

const QString& IncomingRequest::path() const { return exchange_ ? exchange_->path : emptyText(); }

const QList<std::pair<QString, QString>>& IncomingRequest::query() const {
  static const QList<std::pair<QString, QString>> none;
  return exchange_ ? exchange_->query : none;
}

// Names are compared exactly, and the first of several wins: for a=1 and then a=2, "a" gives 1.
std::optional<QString> IncomingRequest::queryParameter(const QString& name) const {
  for (const auto& [key, value] : query()) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<QString> IncomingRequest::header(const QByteArray& lowerCaseName) const {
  if (!exchange_) return std::nullopt;
  const auto value = exchange_->head.field(lowerCaseName);
  if (!value) return std::nullopt;
  // Invalid UTF-8 in the value becomes U+FFFD instead of an error.
  return QString::fromUtf8(*value);
}

std::optional<std::uint64_t> IncomingRequest::contentLength() const {
  return exchange_ ? exchange_->head.contentLength : std::nullopt;
}

bool IncomingRequest::isChunked() const { return exchange_ && exchange_->head.chunked; }

QString IncomingRequest::ip() const { return exchange_ ? exchange_->remoteIp : QString(); }

QHostAddress IncomingRequest::remoteAddress() const {
  return exchange_ ? exchange_->remoteAddress : QHostAddress();
}

std::optional<QString> IncomingRequest::clientFingerprint() const {
  return exchange_ ? exchange_->clientFingerprint : std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> IncomingRequest::readChunk() const {
  if (!exchange_) throw HttpBodyError("No request");
  // Kept in the coroutine frame, because the handle this was called on may be destroyed while the
  // read is parked.
  auto exchange = exchange_;
  co_return co_await ChunkAwaiter(exchange);
}

QCoro::Task<QByteArray> IncomingRequest::readBody(qint64 cap) const {
  if (!exchange_) throw HttpBodyError("No request");
  // A copy in the coroutine frame keeps the exchange alive across the waits, even if the caller's
  // handle was a temporary.
  IncomingRequest self = *this;
  const std::optional<std::uint64_t> length = self.contentLength();
  // A declared length over the cap is refused before any chunk is awaited; a length equal to the
  // cap passes. A body without a declared length gets past this and is checked chunk by chunk
  // below.
  if (length && *length > static_cast<std::uint64_t>(cap)) {
    throw HttpError(413, QStringLiteral("Request body too large"));
  }
  QByteArray body;
  while (auto chunk = co_await self.readChunk()) {
    // Tested before the append, so `body` never exceeds the cap: with a cap of 16 KiB and 10 KiB
    // held, a chunk of 7 KiB is refused.
    if (body.size() + chunk->size() > cap)
      throw HttpError(413, QStringLiteral("Request body too large"));
    // A body in several chunks is read into room made once: growing by appends would hold up
    // to twice the body at a time. A body in one chunk is that chunk, uncopied.
    if (body.isEmpty() && length && static_cast<std::uint64_t>(chunk->size()) < *length) {
      // Cannot ask for more than the cap, which the length was checked against above. For a 3 MiB
      // body whose first chunk is 1 MiB, this reserves 3 MiB once; later chunks find `body`
      // filled.
      body.reserve(static_cast<qsizetype>(*length));
    }
    body.append(*chunk);
  }
  co_return body;
}

QCoro::Task<QString> IncomingRequest::readAsString(qint64 cap) const {
  IncomingRequest self = *this;
  const QByteArray body = co_await self.readBody(cap);
  co_return QString::fromUtf8(body);
}

bool IncomingRequest::isConnected() const { return exchange_ && !exchange_->gone; }

// If the connection is already gone, the callback runs inside this call, so the caller must be
// ready for that. Otherwise it is stored in the exchange; one that captures the request makes the
// exchange hold itself until onGone is cleared.
void IncomingRequest::onDisconnected(std::function<void()> callback) const {
  if (!exchange_) return;
  if (exchange_->gone) {
    callback();
  } else if (exchange_->connection) {
    exchange_->onGone.push_back(std::move(callback));
  }
}

bool IncomingRequest::headersSent() const { return exchange_ && exchange_->headersSent; }

// Differs from headersSent() while an answer is streamed: the head is out, but the answer has not
// ended.
bool IncomingRequest::answered() const { return exchange_ && exchange_->responseEnded; }

void IncomingRequest::respond(int status, const QByteArray& contentType, const QByteArray& body,
                              const HttpHeaders& extraHeaders) const {
  if (!exchange_) return;
  if (exchange_->headersSent) throw HeaderAlreadySentError();
  HttpHeaders headers{{QByteArrayLiteral("content-type"), contentType}};
  headers.append(extraHeaders);
  // Set even when the connection is gone, so a second answer throws in either case and a handler's
  // mistake does not depend on the client's presence.
  exchange_->headersSent = true;
  if (auto connection = exchange_->connection)
    connection->writeAnswer(*exchange_, status, headers, body);
}

// A message wins over a body: given both, only {"message": ...} is sent and the body is ignored.
void IncomingRequest::respondJson(int status, std::optional<nlohmann::ordered_json> body,
                                  std::optional<QString> message) const {
  // The answer to most requests, an upload's above all: nothing to encode.
  if (!message && !body) {
    respond(status, QByteArrayLiteral("application/json; charset=utf-8"), QByteArrayLiteral("{}"));
    return;
  }
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (message) {
    json["message"] = message->toStdString();
  } else if (body) {
    json = std::move(*body);
  }
  // Texts that came from outside may hold invalid UTF-8; they are written with U+FFFD.
  const std::string text =
      json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  respond(status, QByteArrayLiteral("application/json; charset=utf-8"),
          QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void IncomingRequest::respondAsset(int status, const QString& assetPath,
                                   const QByteArray& mime) const {
  // Checked before the file is opened, so a second answer reports that error rather than a missing
  // asset.
  if (exchange_ && exchange_->headersSent) throw HeaderAlreadySentError();
  // ":/" is the root of Qt's resource system, so assets come from resources and not from the disk.
  QFile asset(QStringLiteral(":/") + assetPath);
  if (!asset.open(QIODevice::ReadOnly))
    throw std::runtime_error("Missing asset " + assetPath.toStdString());
  respond(status, mime, asset.readAll());
}

void IncomingRequest::beginResponse(int status, const HttpHeaders& headers) const {
  if (!exchange_) return;
  if (exchange_->headersSent) throw HeaderAlreadySentError();
  exchange_->headersSent = true;
  std::optional<qint64> contentLength;
  HttpHeaders others;
  for (const auto& [name, value] : headers) {
    // The length is taken out of the list and handed over as a number, so it is not passed on
    // twice. "12" gives 12; "abc" or "-1" is dropped and leaves contentLength unset.
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
      bool ok = false;
      const qint64 length = value.toLongLong(&ok);
      if (ok && length >= 0) contentLength = length;
    } else {
      others.append({name, value});
    }
  }
  if (auto connection = exchange_->connection)
    connection->writeHead(*exchange_, status, others, contentLength);
}

// Writes first and waits afterwards, so the chunk is handed over however full the buffer is. True
// means the handler may go on, not that the client has received the bytes. Before beginResponse()
// or after the end it returns false and writes nothing.
QCoro::Task<bool> IncomingRequest::writeBody(QByteArray chunk) const {
  auto exchange = exchange_;
  if (!exchange || !exchange->headersSent || exchange->responseEnded) co_return false;
  if (auto connection = exchange->connection) connection->writeBody(*exchange, chunk);
  co_return co_await WriteRoomAwaiter(exchange);
}

void IncomingRequest::endResponse() const {
  if (!exchange_ || exchange_->responseEnded) return;
  if (auto connection = exchange_->connection) connection->endResponse(*exchange_);
}

// Drops the whole connection, not only this request's answer, so no later request can follow on
// it.
void IncomingRequest::abort() const {
  if (!exchange_) return;
  if (auto connection = exchange_->connection) connection->abort();
}

}  // namespace bryndle
