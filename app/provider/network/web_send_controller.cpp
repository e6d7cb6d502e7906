#include "provider/network/web_send_controller.h"

#include <nlohmann/json.hpp>

namespace bryndle {

namespace {

const QString kErrorPage = QStringLiteral("assets/web/error-403.html");
const QString kNotInitialized = QStringLiteral("Web send not initialized.");

}  // namespace

void SendController::installRoutes(const QString& alias, const QString& fingerprint,
                                   SimpleServerRouteBuilder& routes) const {
  // The alias and fingerprint go into the offer's answer, which needs an offer to exist.
  Q_UNUSED(alias);
  Q_UNUSED(fingerprint);
  const auto exists = webSendStateExists_;

  routes.get(QStringLiteral("/"), [exists](IncomingRequest request) -> QCoro::Task<void> {
    if (exists && exists()) {
      request.respondAsset(200, QStringLiteral("assets/web/index.html"));
    } else {
      request.respondAsset(403, kErrorPage);
    }
    co_return;
  });

  routes.get(QStringLiteral("/main.js"), [exists](IncomingRequest request) -> QCoro::Task<void> {
    if (exists && exists()) {
      request.respondAsset(200, QStringLiteral("assets/web/main.js"), QByteArrayLiteral("text/javascript; charset=utf-8"));
    } else {
      request.respondAsset(403, kErrorPage);
    }
    co_return;
  });

  routes.get(QStringLiteral("/i18n.json"), [exists](IncomingRequest request) -> QCoro::Task<void> {
    if (!exists || !exists()) {
      request.respondJson(403, std::nullopt, kNotInitialized);
      co_return;
    }
    request.respondJson(200, nlohmann::ordered_json{
                                 {"waiting", "Waiting for response\u2026"},
                                 {"enterPin", "Enter PIN"},
                                 {"invalidPin", "Invalid PIN"},
                                 {"tooManyAttempts", "Too many attempts"},
                                 {"rejected", "Rejected"},
                                 {"files", "Files"},
                                 {"fileName", "File name"},
                                 {"size", "Size"},
                             });
  });

  routes.post(QString::fromLatin1(kPreparePath), [](IncomingRequest request) -> QCoro::Task<void> {
    request.respondJson(403, std::nullopt, kNotInitialized);
    co_return;
  });

  routes.get(QString::fromLatin1(kDownloadPath), [](IncomingRequest request) -> QCoro::Task<void> {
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
