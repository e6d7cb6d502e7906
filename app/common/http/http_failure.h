#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace bryndle {

// Why a request failed. Callers branch on it (a status answer is read for its message, a
// TLS failure means the peer is not the device it claims to be).
enum class HttpFailureKind {
  connection,  // refused, lost, unreachable, or any other transport error
  timeout,     // the client's time-out for the whole request ran out
  tls,         // the handshake failed or the peer's certificate is not the expected one
  status,      // the peer answered with a status outside 200..299
  cancelled,   // the caller cancelled the request
};

// Every failure of a request. Its text never holds the request's query (PINs, tokens).
class HttpException : public std::runtime_error {
 public:
  HttpException(HttpFailureKind kind, const QString& message, int statusCode = 0,
                QByteArray body = {});

  HttpFailureKind kind() const { return kind_; }
  const QString& message() const { return message_; }
  // The answer's status and body; 0 and empty unless kind() is status.
  int statusCode() const { return statusCode_; }
  const QByteArray& body() const { return body_; }

 private:
  HttpFailureKind kind_;
  QString message_;
  int statusCode_;
  QByteArray body_;
};

// The failures that both kinds of request report in the same words.
HttpException cancelledFailure();
HttpException timedOutFailure();
HttpException fingerprintMismatchFailure();

}  // namespace bryndle
