// Bytes in, as a peer would send them on one connection: the request parser (header, then the
// body in pieces), the request target and query decoding, and the exact route lookup, request
// after request as on a kept-alive connection. Nothing may crash or leak.
//
// Needs app/provider/network/server/request_parser.cpp and request_target.cpp.

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <cstdint>

#include "provider/network/server/http_method.h"
#include "provider/network/server/request_parser.h"
#include "provider/network/server/request_target.h"
#include "provider/network/server/route.h"

namespace {

const QHash<bryndle::Route, int>& routeTable() {
  static const QHash<bryndle::Route, int> table = [] {
    QHash<bryndle::Route, int> routes;
    int id = 0;
    for (const char* path :
         {"/api/skiffra/v2/info", "/api/skiffra/v1/info", "/", "/main.js", "/i18n.json"}) {
      routes.insert({bryndle::HttpMethod::get, QString::fromLatin1(path)}, ++id);
    }
    for (const char* path :
         {"/api/skiffra/v2/register", "/api/skiffra/v2/prepare-upload", "/api/skiffra/v2/upload",
          "/api/skiffra/v2/cancel", "/api/skiffra/v1/show"}) {
      routes.insert({bryndle::HttpMethod::post, QString::fromLatin1(path)}, ++id);
    }
    return routes;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The first byte chooses how the bytes are cut into reads, as sockets cut them.
  const std::size_t step = size > 0 ? 1 + data[0] % 64 : 1;

  for (int request = 0; request < 8 && !input.isEmpty(); ++request) {
    bryndle::RequestParser parser;
    QByteArray pending;
    qsizetype offered = 0;
    while (!parser.headerDone() && !parser.failure() && offered < input.size()) {
      pending += input.mid(offered, static_cast<qsizetype>(step));
      offered += static_cast<qsizetype>(step);
      const std::size_t used =
          parser.feedHeader(pending.constData(), static_cast<std::size_t>(pending.size()));
      pending.remove(0, static_cast<qsizetype>(used));
    }
    if (!parser.headerDone() || parser.failure()) return 0;

    const bryndle::RequestHead& head = parser.head();
    const bryndle::RequestTarget target = bryndle::parseRequestTarget(head.target);
    if (const auto method = bryndle::httpMethodFromText(head.method)) {
      volatile int found = routeTable().value(bryndle::Route{*method, target.path}, 0);
      (void)found;
    }
    for (const auto& [key, value] : target.query) {
      volatile qsizetype length = key.size() + value.size();
      (void)length;
    }

    QByteArray rest = pending + input.mid(offered);
    while (!parser.done() && !parser.failure() && !rest.isEmpty()) {
      const qsizetype piece = std::min<qsizetype>(rest.size(), static_cast<qsizetype>(step) * 7);
      const std::size_t used = parser.feedBody(rest.constData(), static_cast<std::size_t>(piece));
      rest.remove(0, static_cast<qsizetype>(used));
      parser.takeBody();
      if (used == 0) break;
    }
    if (!parser.done()) return 0;
    input = rest;
  }
  return 0;
}
