#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "provider/network/server/request_parser.h"

namespace bryndle {

class HttpConnection;

namespace detail {

// A coroutine parked on an exchange; `alive` turns false when its awaiter is destroyed.
struct ParkedCoroutine {
  std::coroutine_handle<> handle;
  std::shared_ptr<bool> alive;

  explicit operator bool() const { return static_cast<bool>(handle); }
  void resumeLater();
};

// One request and its answer, shared by the connection and every handle of the request. A
// handler may hold it after its connection is gone; every operation then does nothing.
struct Exchange {
  QPointer<HttpConnection> connection;
  RequestHead head;
  QString path;
  QList<std::pair<QString, QString>> query;
  QHostAddress remoteAddress;
  QString remoteIp;  // the address as text, made once per connection
  std::optional<QString> clientFingerprint;

  QByteArray pendingBody;  // parsed body bytes the handler has not taken yet
  bool bodyDone = false;
  bool continueSent = false;
  bool headersSent = false;
  bool responseEnded = false;
  bool gone = false;  // the connection closed before the exchange ended

  ParkedCoroutine reader;  // waits for body bytes
  ParkedCoroutine writer;  // waits for the socket to take a streamed answer
  std::vector<std::function<void()>> onGone;

  void wakeReader() { std::exchange(reader, {}).resumeLater(); }
  void wakeWriter() { std::exchange(writer, {}).resumeLater(); }
};

}  // namespace detail
}  // namespace bryndle
