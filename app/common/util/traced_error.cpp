#include "common/util/traced_error.h"

#include <exception>
#include <string>

namespace bryndle {

TracedError::TracedError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString TracedError::stackTrace() const {
  return QString::fromStdString(boost::stacktrace::to_string(trace_)).trimmed();
}

CaughtError describeCurrentException() {
  try {
    throw;
  } catch (const TracedError& error) {
    return {error.message(), error.stackTrace()};
  } catch (const std::exception& error) {
    return {QString::fromUtf8(error.what()), std::nullopt};
  } catch (...) {
    return {QStringLiteral("Unknown error"), std::nullopt};
  }
}

}  // namespace bryndle
