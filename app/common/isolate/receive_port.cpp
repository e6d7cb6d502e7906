/*
 * Moves values between threads through a box that holds the receiver's address behind a mutex. A
 * send looks up the receiver under the lock and queues an event, and the receiver's own event loop
 * later hands the value to the handler. Closing empties the box first and the handler second,
 * which covers both new and already queued values. The functions at the end turn a value of the
 * wrong type into a line of text.
 */
#include "common/isolate/receive_port.h"

#include <boost/core/demangle.hpp>

#include <cstdint>
#include <cstdio>

#include "common/util/logger.h"

namespace bryndle {

bool RawSendPort::send(std::any message) const {
  // A default-constructed port has no box, so there is no mutex to lock either.
  if (!box_) return false;
  std::lock_guard lock(box_->mutex);
  ReceivePort* receiver = box_->receiver;
  if (!receiver) return false;
  // Posting under the lock keeps the receiver alive until the event is queued; the queued
  // event itself is removed by Qt if the receiver goes before it runs.
  QMetaObject::invokeMethod(
      receiver,
      [receiver, message = std::move(message)]() mutable { receiver->deliver(std::move(message)); },
      Qt::QueuedConnection);
  return true;
}

ReceivePort::ReceivePort(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), box_(std::make_shared<detail::PortBox>()) {
  box_->receiver = this;
}

ReceivePort::~ReceivePort() { close(); }

// The lock makes this wait for a send in progress; after it, no sender can reach the object.
// Clearing the handler then silences events queued earlier. A second call, such as the
// destructor's after an explicit close, changes nothing.
void ReceivePort::close() {
  {
    std::lock_guard lock(box_->mutex);
    box_->receiver = nullptr;
  }
  handler_ = nullptr;
}

void ReceivePort::deliver(std::any&& message) {
  if (!handler_) return;
  // The handler may close this port; keep it callable until it returns.
  auto handler = handler_;
  handler(std::move(message));
}

QString typeDisplayName(const std::type_info& type) {
  return QString::fromStdString(boost::core::demangle(type.name()));
}

QString describePortMessage(const std::any& message) {
  if (!message.has_value()) return QStringLiteral("null");
  if (const auto* text = std::any_cast<QString>(&message)) return *text;
  // std::any_cast matches the exact type without converting, so int and std::int64_t each need
  // their own branch. A type without a branch ends up as "instance of" and its name.
  if (const auto* number = std::any_cast<int>(&message)) return QString::number(*number);
  if (const auto* number = std::any_cast<std::int64_t>(&message)) return QString::number(*number);
  if (const auto* number = std::any_cast<double>(&message)) return QString::number(*number);
  if (const auto* flag = std::any_cast<bool>(&message)) {
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
  }
  return QStringLiteral("instance of ") + typeDisplayName(message.type());
}

void printUnexpectedPortMessage(const QString& from, const std::any& message,
                                const QString& expectedType) {
  const QString text =
      QStringLiteral("Unexpected type when receiving message from ") + from +
      QStringLiteral(": \"") + describePortMessage(message) + QStringLiteral("\" that has type <") +
      (message.has_value() ? typeDisplayName(message.type()) : QStringLiteral("Null")) +
      QStringLiteral("> but only <") + expectedType + QStringLiteral("> is expected.\n");
  const QByteArray bytes = text.toUtf8();
  // Behind the log lines before it.
  flushLog();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace bryndle
