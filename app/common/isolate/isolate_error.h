#pragma once

#include <QString>

#include <stdexcept>

namespace bryndle {

// A failure of the worker machinery or of a worker's task, with the text that callers show or log.
class IsolateError : public std::runtime_error {
 public:
  explicit IsolateError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

}  // namespace bryndle
