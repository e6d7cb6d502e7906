#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace bryndle {

// The base of our own exceptions: it keeps the stack of the place that threw it, so that the
// error screen and the log can show where a failure started, not where it was caught.
class TracedError : public std::runtime_error {
 public:
  explicit TracedError(const QString& message);

  QString message() const { return QString::fromUtf8(what()); }
  // The captured frames as text, one frame a line. Resolving names reads debug information,
  // so this is for failures worth reporting, not for every handled error.
  QString stackTrace() const;

 private:
  struct Trace;
  std::shared_ptr<const Trace> trace_;
};

// The text of any caught exception, and its stack trace when it is one of ours.
struct CaughtError {
  QString error;
  std::optional<QString> stackTrace;
};

// Call only inside a catch block: describes the exception being handled.
CaughtError describeCurrentException();
// The same without the stack trace, which is costly to resolve, for failures that are only
// worth a line.
QString currentExceptionText();

}  // namespace bryndle
