#pragma once

#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace bryndle {

class ReceivePort;

namespace detail {

// The only thing a sender and a receiver share: the address of the receiving object, cleared
// under the lock before that object goes, so that a late sender drops its value instead.
struct PortBox {
  std::mutex mutex;
  ReceivePort* receiver = nullptr;
};

}  // namespace detail

// A handle to post values to a receive port from any thread. The values reach the port's
// thread in the order in which one sender posted them; once the port has closed they are
// dropped. Copies address the same port and compare equal.
class RawSendPort {
 public:
  RawSendPort() = default;
  explicit RawSendPort(std::shared_ptr<detail::PortBox> box) : box_(std::move(box)) {}

  // Answers false when the value was dropped because the port has closed or never existed.
  bool send(std::any message) const;
  bool isValid() const { return box_ != nullptr; }

  bool operator==(const RawSendPort& other) const { return box_ == other.box_; }

 private:
  std::shared_ptr<detail::PortBox> box_;
};

// A typed view of a send port: the compiler keeps a sender to the one type its receiver takes.
template <class T>
class SendPort {
 public:
  SendPort() = default;
  explicit SendPort(RawSendPort raw) : raw_(std::move(raw)) {}

  bool send(T value) const { return raw_.send(std::any(std::move(value))); }
  const RawSendPort& raw() const { return raw_; }
  bool isValid() const { return raw_.isValid(); }

  bool operator==(const SendPort& other) const = default;

 private:
  RawSendPort raw_;
};

// The receiving end: lives in the thread that created it, and runs its handler there for every
// value posted to it, one at a time, in order. Values carry no type of their own on the way, so
// the handler checks what it got, as a port between two memories must.
class ReceivePort : public QObject {
 public:
  using Handler = std::function<void(std::any&&)>;

  explicit ReceivePort(Handler handler, QObject* parent = nullptr);
  ~ReceivePort() override;

  RawSendPort sendPort() const { return RawSendPort(box_); }
  // Stops taking values: later and still queued ones are dropped.
  void close();

 private:
  friend class RawSendPort;
  void deliver(std::any&& message);

  Handler handler_;
  std::shared_ptr<detail::PortBox> box_;
};

// The readable name of a type, for messages about values that did not fit.
QString typeDisplayName(const std::type_info& type);
// The text of a value that arrived at a port, as far as its type allows.
QString describePortMessage(const std::any& message);
// Writes one line for a value of the wrong type to standard output (not to the log, which the
// receiving side may not have set up yet): the message's text, its type and the expected one.
void printUnexpectedPortMessage(const QString& from, const std::any& message,
                                const QString& expectedType);

}  // namespace bryndle
