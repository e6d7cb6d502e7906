/*
 * Keeps the message twice, as a standard string for what() and as the original QString, beside
 * kind, status and body.
 */
#include "provider/network/http/http_failure.h"

namespace bryndle {

HttpException::HttpException(HttpFailureKind kind, const QString& message, int statusCode,
                             QByteArray body)
    : std::runtime_error(message.toStdString()),
      kind_(kind),
      message_(message),
      statusCode_(statusCode),
      body_(std::move(body)) {}

}  // namespace bryndle
