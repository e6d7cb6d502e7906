/*
 * Shared helpers for the discovery tests: two identities, a ready worker state, a fixed interface
 * list, a recording HTTP peer and a stream collector. A test typically builds a container from the
 * worker state, starts a PeerServer, points a discovery service at its port and checks what the
 * service yields against what the peer recorded. Server and client share the test's event loop, so
 * nothing moves on until the test runs it.
 */
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/api_route.h"
#include "common/http/custom_http_client.h"
#include "common/isolate/sync_state.h"
#include "common/model/dto/info_dto.h"
#include "common/util/network_interfaces.h"
#include "core/record_json.h"
#include "core/stream.h"
#include "network_client/test_identity.h"
#include "provider/network/server/http_server.h"
#include "provider/network/server/simple_server_route_builder.h"
#include "support/event_loop.h"

namespace bryndle::test {

// One identity per test program: generating keys is slow.
inline const TestIdentity& identityA() {
  // A static local of an inline function is a single object for the whole program, created on the
  // first call, so an identity that goes unused costs nothing.
  static const TestIdentity identity = generateTestIdentity("discovery-a");
  return identity;
}
inline const TestIdentity& identityB() {
  static const TestIdentity identity = generateTestIdentity("discovery-b");
  return identity;
}

// The test's own side of a discovery. It speaks plain HTTP, and the port is the one it announces;
// nothing is opened here.
inline SyncState workerState(const TestIdentity& identity, const QString& alias, int port) {
  SyncState state;
  state.httpClientFactory = &CustomHttpClientImpl::create;
  // Filled by position, so the order of the key, the empty second field, the certificate and the
  // fingerprint must follow the struct.
  state.securityContext = {QString::fromUtf8(identity.privateKeyPem), QString(),
                           QString::fromUtf8(identity.certificatePem), identity.fingerprint};
  state.deviceInfo = {DeviceType::desktop, QStringLiteral("Linux")};
  state.alias = alias;
  state.port = port;
  state.protocol = ProtocolType::http;
  state.multicastGroup = QStringLiteral("224.0.0.167");
  // In milliseconds. A test whose peers answer slowly has to raise it.
  state.discoveryTimeout = 1000;
  state.serverRunning = true;
  return state;
}

// Interfaces as a test wants them; loopback is all that exists where the tests run.
class FixedInterfaceLister final : public NetworkInterfaceLister {
 public:
  explicit FixedInterfaceLister(QList<NetworkInterface> interfaces)
      : interfaces_(std::move(interfaces)) {}
  QList<NetworkInterface> list() const override { return interfaces_; }

 private:
  QList<NetworkInterface> interfaces_;
};

inline std::shared_ptr<const NetworkInterfaceLister> loopbackOnly() {
  return std::make_shared<FixedInterfaceLister>(
      QList<NetworkInterface>{{QStringLiteral("lo"), {QStringLiteral("127.0.0.1")}}});
}

// A peer's HTTP server on 0.0.0.0 (so that every 127.x address reaches it) with recording
// `info` and `register` routes.
struct PeerServer {
  // One received request. A register entry has no fingerprint query, and an info entry has an
  // empty body.
  struct Seen {
    QString path;
    QString ip;
    std::optional<QString> fingerprintQuery;
    QByteArray body;
  };

  // A non-empty infoBody is sent as it stands, so a test can answer with broken or unexpected
  // JSON. When it is empty the info is serialised, whatever the status.
  explicit PeerServer(InfoDto info, int infoStatus = 200, QByteArray infoBody = {})
      : seen(std::make_shared<std::vector<Seen>>()) {
    SimpleServerRouteBuilder routes;
    // The handlers hold the shared list and not this object, so they stay valid when the
    // PeerServer is moved.
    auto record = seen;
    routes.get(v1Path(ApiRoute::info),
               [record, info, infoStatus, infoBody](IncomingRequest request) -> QCoro::Task<void> {
                 record->push_back({request.path(),
                                    request.ip(),
                                    request.queryParameter(QStringLiteral("fingerprint")),
                                    {}});
                 if (!infoBody.isEmpty()) {
                   request.respond(infoStatus, QByteArrayLiteral("application/json"), infoBody);
                 } else {
                   request.respondJson(infoStatus, toJson(info));
                 }
                 // Nothing is awaited here; this statement is what makes the lambda a coroutine,
                 // as its Task return type requires.
                 co_return;
               });
    for (const QString& path : {v1Path(ApiRoute::register_), v2Path(ApiRoute::register_)}) {
      routes.post(path, [record, info](IncomingRequest request) -> QCoro::Task<void> {
        // The captures are read after this wait, so the handler object has to outlive the request.
        // Its routes belong to the server.
        const QByteArray body = co_await request.readBody();
        record->push_back({request.path(), request.ip(), std::nullopt, body});
        request.respondJson(200, toJson(info));
      });
    }
    // One server stands in for a whole subnet of peers, all probed from one address.
    HttpServerLimits limits;
    // Raises the limit per address to the overall limit, so that probes coming from one address
    // aren't turned away early.
    limits.maxConnectionsPerAddress = limits.maxConnections;
    server = std::make_unique<HttpServer>(std::move(routes), limits);
  }

  // With port 0 the system picks a free port; the result is the port really in use.
  quint16 listen(quint16 port = 0) {
    server->listen(port);
    return server->port();
  }

  std::size_t countPath(const QString& path) const {
    std::size_t count = 0;
    for (const auto& entry : *seen) count += entry.path == path ? 1 : 0;
    return count;
  }

  std::shared_ptr<std::vector<Seen>> seen;
  std::unique_ptr<HttpServer> server;
};

// Everything a stream yields until it ends (or fails), read from the event loop.
template <class T>
struct CollectedDatagrams {
  std::vector<T> items;
  // Set by the end callback alone. An error fills the field below and leaves this one as it is.
  bool done = false;
  std::optional<QString> error;
};

template <class T>
std::shared_ptr<CollectedDatagrams<T>> collectStream(Stream<T> stream) {
  // The callbacks share ownership of the result, so it stays valid for as long as the stream may
  // still call them.
  auto collected = std::make_shared<CollectedDatagrams<T>>();
  stream.listen([collected](const T& item) { collected->items.push_back(item); },
                [collected](const StreamError& error) { collected->error = error.message(); },
                [collected] { collected->done = true; });
  return collected;
}

}  // namespace bryndle::test
