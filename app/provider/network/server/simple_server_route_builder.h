#pragma once

#include <QHash>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "provider/network/server/incoming_request.h"
#include "provider/network/server/route.h"

namespace bryndle {

// A handler completes when it has answered. It answers its refusals itself, or throws
// HttpError for the router to answer.
using HttpHandler = std::function<QCoro::Task<void>(IncomingRequest)>;

// The route table: exact method and path to handler.
class SimpleServerRouteBuilder {
 public:
  void get(const QString& path, HttpHandler handler) {
    addRoute(HttpMethod::get, path, std::move(handler));
  }
  void post(const QString& path, HttpHandler handler) {
    addRoute(HttpMethod::post, path, std::move(handler));
  }
  // A second handler for the same route replaces the first.
  void addRoute(HttpMethod method, const QString& path, HttpHandler handler);

  const HttpHandler* find(const Route& route) const;
  const QHash<Route, HttpHandler>& routes() const { return routes_; }

  // Routes one request: starts its handler without waiting for it, or answers 404 "Not found"
  // in plain text for an unknown route and for any method but GET and POST.
  void handle(IncomingRequest request) const;

 private:
  QHash<Route, HttpHandler> routes_;
};

}  // namespace bryndle
