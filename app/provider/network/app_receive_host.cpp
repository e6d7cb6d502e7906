/*
 * Answers the receiving side from the application's services and passes its actions on to them.
 * Settings and favourites are read from the current state on each call, so a change shows in the
 * next answer. Favourites, history and the callbacks may be absent: most calls then do nothing or
 * give an empty answer, while notifySenderOfCancel throws.
 */
#include "provider/network/app_receive_host.h"

#include <QUrl>

#include "common/api_route.h"
#include "provider/favorites_service.h"
#include "provider/receive_history_service.h"
#include "provider/settings_service.h"
#include "util/platform_helpers.h"

namespace bryndle {

AppReceiveHost::AppReceiveHost(
    SettingsService& settings, FavoritesService* favorites, ReceiveHistoryService* history,
    std::function<std::optional<HttpClient>()> shortClient,
    std::function<bool(std::optional<QString>, QString)> cancelSendSession,
    std::function<void()> askForReview)
    : settings_(settings),
      favorites_(favorites),
      history_(history),
      shortClient_(std::move(shortClient)),
      cancelSendSession_(std::move(cancelSendSession)),
      askForReview_(std::move(askForReview)) {}

void AppReceiveHost::maybeAskForReview() {
  if (askForReview_) askForReview_();
}

ReceiveSettings AppReceiveHost::receiveSettings() const {
  const SettingsState& state = settings_.state();
  return ReceiveSettings{
      .receivePin = state.receivePin,
      .quickSave = state.quickSave,
      .quickSaveFromFavorites = state.quickSaveFromFavorites,
      .destination = state.destination,
      .saveToGallery = state.saveToGallery,
  };
}

// The first favourite with the fingerprint wins, as in the device list. An alias that is empty
// still marks a favourite; only nullopt means there is none.
std::optional<QString> AppReceiveHost::favoriteAlias(const QString& fingerprint) const {
  if (!favorites_) return std::nullopt;
  for (const FavoriteDevice& favorite : favorites_->state()) {
    if (favorite.fingerprint == fingerprint) return favorite.alias;
  }
  return std::nullopt;
}

QCoro::Task<void> AppReceiveHost::addHistoryEntry(HistoryAddition entry) {
  if (!history_) co_return;
  AddHistoryEntryAction action{
      .id = entry.id,
      .fileName = entry.fileName,
      .fileType = entry.fileType,
      .path = entry.path,
      .savedToGallery = entry.savedToGallery,
      .isMessage = entry.isMessage,
      .fileSize = entry.fileSize,
      .senderAlias = entry.senderAlias,
      .timestamp = entry.timestamp,
  };
  co_await history_->dispatchAsync(std::move(action));
}

QString AppReceiveHost::defaultDownloadDirectory() const {
  return getDefaultDestinationDirectory();
}

QString AppReceiveHost::temporaryDirectory() const { return getCacheDirectory(); }

// The arguments are taken by value, so the coroutine's frame keeps them while it is suspended,
// after the caller's own may be gone.
QCoro::Task<void> AppReceiveHost::notifySenderOfCancel(Device sender, QString sessionId) {
  const std::optional<HttpClient> client = shortClient_ ? shortClient_() : std::nullopt;
  // Thrown inside the coroutine, this reaches the caller when it awaits the task.
  if (!client) throw std::runtime_error("No HTTP client");
  const QUrl url(target(ApiRoute::cancel, sender));
  ClientRequest request;
  request.method = QByteArrayLiteral("POST");
  request.url = url;
  request.query = {{QStringLiteral("sessionId"), sessionId}};
  // Only a TLS peer presents a certificate to compare; over plain HTTP no expectation is set.
  if (sender.https) request.expectedFingerprint = sender.fingerprint;
  co_await client->send(std::move(request));
}

bool AppReceiveHost::cancelSendSessionByReceiver(std::optional<QString> remoteSessionId,
                                                 QString ip) {
  // False means either that no callback was given or that the callback itself returned false.
  return cancelSendSession_ && cancelSendSession_(std::move(remoteSessionId), std::move(ip));
}

}  // namespace bryndle
