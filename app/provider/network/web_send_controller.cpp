/*
 * Registers the HTTP handlers of the share-via-link page: the page, its script, its texts and two
 * download endpoints. The first three ask the same predicate on each request and answer 403 when
 * it says no. The two download endpoints consult no state and always refuse.
 */
#include "provider/network/web_send_controller.h"

#include <nlohmann/json.hpp>

#include "common/api_route.h"

namespace bryndle {

namespace {

const QString kErrorPage = QStringLiteral("assets/web/error-403.html");
const QString kNotInitialized = QStringLiteral("Web send not initialized.");

}  // namespace

// QString::toStdString gives UTF-8, which the JSON library expects of its strings; ordered_json
// keeps the keys in the order written here.
nlohmann::ordered_json webTexts(const Translations& texts) {
  const TranslationsWebEn web = texts.web();
  const auto utf8 = [](const QString& text) { return text.toStdString(); };
  return nlohmann::ordered_json{
      {"waiting", utf8(web.waiting())},       {"enterPin", utf8(web.enterPin())},
      {"invalidPin", utf8(web.invalidPin())}, {"tooManyAttempts", utf8(web.tooManyAttempts())},
      {"rejected", utf8(web.rejected())},     {"files", utf8(web.files())},
      {"fileName", utf8(web.fileName())},     {"size", utf8(web.size())},
  };
}

void SendController::installRoutes(const QString& alias, const QString& fingerprint,
                                   SimpleServerRouteBuilder& routes) const {
  // The alias and fingerprint go into the offer's answer, which needs an offer to exist.
  Q_UNUSED(alias);
  Q_UNUSED(fingerprint);
  // The handlers get copies of the callbacks and not `this`, so they do not depend on this
  // controller staying alive. The copies live in each lambda, not in its coroutine frame: a
  // handler that is changed to wait must not read them after a co_await unless the lambda still
  // exists.
  const auto exists = webSendStateExists_;
  const auto texts = texts_;

  routes.get(QStringLiteral("/"), [exists](IncomingRequest request) -> QCoro::Task<void> {
    // The first test covers a predicate that was never given: calling an empty std::function would
    // throw, so that case is refused like a false answer.
    if (exists && exists()) {
      request.respondAsset(200, QStringLiteral("assets/web/index.html"));
    } else {
      request.respondAsset(403, kErrorPage);
    }
    // This makes the lambda a coroutine; without it, the body would end without returning its
    // Task.
    co_return;
  });

  routes.get(QStringLiteral("/main.js"), [exists](IncomingRequest request) -> QCoro::Task<void> {
    if (exists && exists()) {
      request.respondAsset(200, QStringLiteral("assets/web/main.js"),
                           QByteArrayLiteral("text/javascript; charset=utf-8"));
    } else {
      request.respondAsset(403, kErrorPage);
    }
    co_return;
  });

  routes.get(QStringLiteral("/i18n.json"),
             [exists, texts](IncomingRequest request) -> QCoro::Task<void> {
               if (!exists || !exists()) {
                 request.respondJson(403, std::nullopt, kNotInitialized);
                 co_return;
               }
               // The texts are fetched for each request, so a changed language shows the next time
               // the page loads them.
               request.respondJson(
                   200, webTexts(texts ? texts() : Translations::buildSync(AppLocale::en)));
             });

  routes.post(webPrepareDownloadPath(), [](IncomingRequest request) -> QCoro::Task<void> {
    request.respondJson(403, std::nullopt, kNotInitialized);
    co_return;
  });

  routes.get(webDownloadPath(), [](IncomingRequest request) -> QCoro::Task<void> {
    if (!request.queryParameter(QStringLiteral("sessionId"))) {
      request.respondJson(400, std::nullopt, QStringLiteral("Missing sessionId."));
    } else {
      // Without an offer there is no session, so every id is unknown.
      request.respondJson(403, std::nullopt, QStringLiteral("Invalid sessionId."));
    }
    co_return;
  });
}

}  // namespace bryndle
