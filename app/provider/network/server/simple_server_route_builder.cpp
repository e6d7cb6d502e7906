#include "provider/network/server/simple_server_route_builder.h"

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/network/server/http_error.h"

namespace bryndle {

namespace {

// Owns a copy of the handler for as long as it runs: a handler that is a coroutine lambda keeps
// its captures in the function object, which must outlive the suspended call even when the
// route table is replaced or the server is closed meanwhile.
QCoro::Task<void> runHandler(HttpHandler handler, IncomingRequest request) {
  try {
    co_await handler(request);
  } catch (const HttpError& error) {
    if (!request.headersSent()) {
      request.respondJson(error.status(), std::nullopt, error.message());
    } else {
      request.abort();
    }
  } catch (const HttpBodyError&) {
    request.abort();  // the client is gone or its body broke off: nobody to answer
  } catch (const std::exception& error) {
    Logger(logger_names::server)
        .warning(QStringLiteral("Request handler failed: ") + request.path(),
                 QString::fromStdString(error.what()));
    if (!request.headersSent()) {
      request.respondJson(500, std::nullopt, QStringLiteral("Internal server error"));
    } else {
      request.abort();
    }
  }
  if (request.isConnected() && !request.headersSent()) {
    Logger(logger_names::server)
        .warning(QStringLiteral("Request handler gave no answer: ") + request.path());
    request.respondJson(500, std::nullopt, QStringLiteral("Internal server error"));
  }
  // A streamed answer that its handler left unfinished is cut, never left hanging.
  if (request.headersSent() && !request.answered()) request.abort();
}

}  // namespace

void SimpleServerRouteBuilder::addRoute(HttpMethod method, const QString& path,
                                        HttpHandler handler) {
  routes_.emplace(Route{method, path}, std::move(handler));
}

const HttpHandler* SimpleServerRouteBuilder::find(const Route& route) const {
  const auto it = routes_.constFind(route);
  return it == routes_.constEnd() ? nullptr : &it.value();
}

void SimpleServerRouteBuilder::handle(IncomingRequest request) const {
  if (const auto method = httpMethodFromText(request.method())) {
    if (const HttpHandler* handler = find(Route{*method, request.path()})) {
      runHandler(*handler, std::move(request));
      return;
    }
  }
  request.respond(404, QByteArrayLiteral("text/plain; charset=utf-8"),
                  QByteArrayLiteral("Not found"));
}

}  // namespace bryndle
