#pragma once

#include <QString>

#include <stdexcept>

namespace bryndle::signalling_bridge {

// The binding cannot work: the library is missing, broken, of another interface, or the
// binding is not (or no longer) initialised.
class NativeLibError : public std::runtime_error {
 public:
  explicit NativeLibError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A call that the library answered with an error; the message is the library's text.
class NativeCallError : public std::runtime_error {
 public:
  explicit NativeCallError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

}  // namespace bryndle::signalling_bridge
