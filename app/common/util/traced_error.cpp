#include "common/util/traced_error.h"

// Names and lines come from the binaries' debug information: most frames of interest lie in
// functions that the dynamic symbol table does not list (cold paths, anonymous namespaces).
#define BOOST_STACKTRACE_USE_BACKTRACE
#include <boost/stacktrace/stacktrace.hpp>

#include <exception>
#include <string>

namespace bryndle {

struct TracedError::Trace {
  boost::stacktrace::stacktrace frames;
};

TracedError::TracedError(const QString& message)
    : std::runtime_error(message.toStdString()),
      // Skips this constructor's own frame.
      trace_(std::make_shared<const Trace>(Trace{boost::stacktrace::stacktrace(1, 64)})) {}

QString TracedError::stackTrace() const {
  QString text = QString::fromStdString(boost::stacktrace::to_string(trace_->frames));
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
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

QString currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace bryndle
