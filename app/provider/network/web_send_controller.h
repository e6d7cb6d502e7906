#pragma once

#include <QString>

#include <functional>

#include "provider/network/server/simple_server_route_builder.h"

namespace bryndle {

// The share-via-link routes: the browser page, its script and texts, and the download API.
// Nothing in this application opens an offer, so `webSendStateExists` is false in every run
// and the routes answer with the error page or a refusal without touching any state.
class SendController {
 public:
  static constexpr const char* kPreparePath = "/api/skiffra/v2/prepare-download";
  static constexpr const char* kDownloadPath = "/api/skiffra/v2/download";

  // Asked on every request: whether the running server holds a share-via-link offer.
  explicit SendController(std::function<bool()> webSendStateExists)
      : webSendStateExists_(std::move(webSendStateExists)) {}

  void installRoutes(const QString& alias, const QString& fingerprint, SimpleServerRouteBuilder& routes) const;

 private:
  std::function<bool()> webSendStateExists_;
};

}  // namespace bryndle
