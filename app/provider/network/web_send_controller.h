#pragma once

#include <QString>

#include <functional>

#include <nlohmann/json.hpp>

#include "gen/translations.h"
#include "provider/network/server/simple_server_route_builder.h"

namespace bryndle {

// The share-via-link routes: the browser page, its script and texts, and the download API.
// Nothing in this application opens an offer, so `webSendStateExists` is false in every run
// and the routes answer with the error page or a refusal without touching any state.
class SendController {
 public:
  // Asked on every request: whether the running server holds a share-via-link offer, and the
  // current text table (the built-in English one when not given).
  explicit SendController(std::function<bool()> webSendStateExists,
                          std::function<Translations()> texts = {})
      : webSendStateExists_(std::move(webSendStateExists)), texts_(std::move(texts)) {}

  void installRoutes(const QString& alias, const QString& fingerprint,
                     SimpleServerRouteBuilder& routes) const;

 private:
  std::function<bool()> webSendStateExists_;
  std::function<Translations()> texts_;
};

// The browser page's texts under the keys the page reads ("waiting", "enterPin", ...).
nlohmann::ordered_json webTexts(const Translations& texts);

}  // namespace bryndle
