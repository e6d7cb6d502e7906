#pragma once

#include <QString>

#include <stdexcept>

namespace bryndle {

// A refusal a handler throws; the router answers it with the status and {"message": ...}.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const QString& message)
      : std::runtime_error(message.toStdString()), status_(status), message_(message) {}
  int status() const { return status_; }
  const QString& message() const { return message_; }

 private:
  int status_;
  QString message_;
};

// Answering twice, or after a streamed answer has begun.
class HeaderAlreadySentError : public std::logic_error {
 public:
  HeaderAlreadySentError() : std::logic_error("Header already sent") {}
};

// The request body cannot be read to its end: the client vanished, the connection was closed
// with force, or the body's framing is broken. Nothing can be answered on that connection.
class HttpBodyError : public std::runtime_error {
 public:
  explicit HttpBodyError(const char* what) : std::runtime_error(what) {}
};

}  // namespace bryndle
