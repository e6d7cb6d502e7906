#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include "provider/network/server/http_limits.h"

namespace bryndle {

namespace detail {
struct Exchange;
}

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// An incoming request as a handler sees it, and the way to answer it. A cheap handle: copies
// share one request. It stays safe to use after the client vanished or the server closed;
// reading then throws HttpBodyError and answering does nothing.
class IncomingRequest {
 public:
  IncomingRequest() = default;
  explicit IncomingRequest(std::shared_ptr<detail::Exchange> exchange);

  const QString& method() const;
  // The path of the request target, without the query, exactly as sent.
  const QString& path() const;
  // Decoded query parameters in order ("+" is a blank, then percent-decoding, UTF-8).
  const QList<std::pair<QString, QString>>& query() const;
  // The first value of a query parameter.
  std::optional<QString> queryParameter(const QString& name) const;
  // The first value of a header field; the name in lower case.
  std::optional<QString> header(const QByteArray& lowerCaseName) const;
  std::optional<std::uint64_t> contentLength() const;
  // The body comes in chunks, without a length announced up front.
  bool isChunked() const;

  // The remote address in text form (dotted for IPv4 peers).
  QString ip() const;
  QHostAddress remoteAddress() const;
  // SHA-256 of the DER of the client's certificate as 64 upper-case hex digits; nothing over
  // plain HTTP or when the client presented none.
  std::optional<QString> clientFingerprint() const;

  // Streaming body: the next chunk as it arrives, std::nullopt at the end of the body.
  // Not calling it is pausing: the sender is slowed down by TCP once the buffers fill.
  // Throws HttpBodyError when the body cannot be read to its end.
  QCoro::Task<std::optional<QByteArray>> readChunk() const;
  // The whole body; throws HttpError 413 past `cap` bytes (each route has its own cap in
  // http_limits.h).
  QCoro::Task<QByteArray> readBody(qint64 cap = http_limits::kMaxJsonBodyBytes) const;
  // The whole body decoded as UTF-8 (invalid sequences become U+FFFD), with the same cap.
  QCoro::Task<QString> readAsString(qint64 cap = http_limits::kMaxJsonBodyBytes) const;

  // False once the client vanished or the server closed the connection.
  bool isConnected() const;
  // Called once when the connection goes away before this exchange ended (never after the
  // answer was sent); at once when it is already gone.
  void onDisconnected(std::function<void()> callback) const;

  bool headersSent() const;
  // The whole answer has been handed to the connection.
  bool answered() const;
  // The whole answer at once. Throw HeaderAlreadySentError when an answer was begun.
  void respond(int status, const QByteArray& contentType, const QByteArray& body,
               const HttpHeaders& extraHeaders = {}) const;
  // {"message": message} when a message is given, else the body, else {}.
  void respondJson(int status, std::optional<nlohmann::ordered_json> body = std::nullopt,
                   std::optional<QString> message = std::nullopt) const;
  // The text of an application asset (":/" + assetPath).
  void respondAsset(int status, const QString& assetPath,
                    const QByteArray& mime = QByteArrayLiteral("text/html; charset=utf-8")) const;

  // A streamed answer: the head (give content-length when known), then body chunks. writeBody
  // waits while the socket is full and answers false when the client is gone.
  void beginResponse(int status, const HttpHeaders& headers) const;
  QCoro::Task<bool> writeBody(QByteArray chunk) const;
  void endResponse() const;

  // Drops the connection at once (an answer that cannot be completed).
  void abort() const;

 private:
  std::shared_ptr<detail::Exchange> exchange_;
};

}  // namespace bryndle
