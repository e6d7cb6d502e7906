#pragma once

#include <functional>
#include <optional>

#include "common/http/http_client.h"
#include "provider/network/receive_host.h"

namespace bryndle {

class FavoritesService;
class ReceiveHistoryService;
class SettingsService;

// The receive controller's view of the running application: the settings, favourites and
// history services, the platform's folders and the short HTTP client.
class AppReceiveHost : public ReceiveHost {
 public:
  // The services live for the whole process. `shortClient` gives the client of the moment
  // (it is rebuilt when the identity changes); `cancelSendSession` is the send service's
  // cancel by a receiver, absent while there is none.
  AppReceiveHost(SettingsService& settings, FavoritesService* favorites,
                 ReceiveHistoryService* history,
                 std::function<std::optional<HttpClient>()> shortClient,
                 std::function<bool(std::optional<QString>, QString)> cancelSendSession = {},
                 std::function<void()> askForReview = {});

  ReceiveSettings receiveSettings() const override;
  std::optional<QString> favoriteAlias(const QString& fingerprint) const override;
  QCoro::Task<void> addHistoryEntry(HistoryAddition entry) override;
  QString defaultDownloadDirectory() const override;
  QString temporaryDirectory() const override;
  QCoro::Task<void> notifySenderOfCancel(Device sender, QString sessionId) override;
  bool cancelSendSessionByReceiver(std::optional<QString> remoteSessionId, QString ip) override;
  void maybeAskForReview() override;

 private:
  SettingsService& settings_;
  FavoritesService* favorites_;
  ReceiveHistoryService* history_;
  std::function<std::optional<HttpClient>()> shortClient_;
  std::function<bool(std::optional<QString>, QString)> cancelSendSession_;
  std::function<void()> askForReview_;
};

}  // namespace bryndle
