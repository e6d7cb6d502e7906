/*
 * Picks the text for a failed transfer by the exception's dynamic type, and lets a catch block get
 * the same text without naming what it caught.
 */
#include "common/http/send_error_message.h"

#include "common/http/http_failure.h"
#include "common/util/traced_error.h"
#include "core/record_json.h"
#include "core/stream.h"

namespace bryndle {

QString humanErrorMessage(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const HttpException*>(&error)) {
    if (failure->kind() == HttpFailureKind::status) {
      try {
        const ordered_json body = parseJson(failure->body().toStdString());
        // The lookup by key is valid only once contains has found it. Status 403 with
        // {"message":"Busy"} gives "[403] Busy"; a body without such a text falls through to the
        // failure's own.
        if (body.is_object() && body.contains("message") && body["message"].is_string()) {
          return QLatin1Char('[') + QString::number(failure->statusCode()) + QStringLiteral("] ") +
                 QString::fromStdString(body["message"].get<std::string>());
        }
      } catch (const std::exception&) {
        // Not JSON: the failure's own text says what came back.
      }
    }
    return failure->message();
  }
  if (const auto* streamError = dynamic_cast<const StreamError*>(&error)) {
    return streamError->message();
  }
  return QString::fromUtf8(error.what());
}

QString humanErrorMessageOfCurrent() {
  try {
    // Rethrows the current exception to recover its type; with none being handled, this calls
    // std::terminate.
    throw;
  } catch (const std::exception& error) {
    return humanErrorMessage(error);
  } catch (...) {
    return currentExceptionText();
  }
}

}  // namespace bryndle
