/*
 * Builds the exception that carries a failed request's kind, text, status and body, and the
 * ready-made failures with fixed texts.
 */
#include "common/http/http_failure.h"

namespace bryndle {

HttpException::HttpException(HttpFailureKind kind, const QString& message, int statusCode,
                             QByteArray body)
    : std::runtime_error(message.toStdString()),
      kind_(kind),
      message_(message),
      statusCode_(statusCode),
      body_(std::move(body)) {}

HttpException cancelledFailure() {
  return HttpException(HttpFailureKind::cancelled, QStringLiteral("The request was cancelled"));
}

HttpException timedOutFailure() {
  return HttpException(HttpFailureKind::timeout, QStringLiteral("The request timed out"));
}

HttpException fingerprintMismatchFailure() {
  return HttpException(HttpFailureKind::tls,
                       QStringLiteral("TLS failure: the peer's certificate does not have the "
                                      "expected fingerprint"));
}

}  // namespace bryndle
