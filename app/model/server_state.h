#pragma once

#include "core/ordered_map.h"
#include "core/record.h"
#include "model/receive_session_state.h"
#include "model/web_send_state.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace bryndle {

class HttpServer;

struct ServerStateChanges;

// The running server and what hangs on it; the server service holds none while stopped.
struct ServerState {
  HttpServer* httpServer = nullptr;  // owned by the server service, not by the state
  QString alias{};                   // fixed when the server starts
  int port = 0;
  bool https = true;
  std::optional<ReceiveSessionState> session{};  // the one incoming transfer
  std::optional<WebSendState> webSendState{};    // the share-via-link offer
  OrderedMap<QString, int> pinAttempts{};        // wrong PINs per client address

  static constexpr std::array<std::string_view, 1> hiddenInText{"httpServer"};
  ServerState copyWith(const ServerStateChanges& changes) const;
  bool operator==(const ServerState&) const = default;
};
BRYNDLE_RECORD(ServerState, httpServer, alias, port, https, session, webSendState, pinAttempts)

struct ServerStateChanges {
  std::optional<HttpServer*> httpServer{};
  std::optional<QString> alias{};
  std::optional<int> port{};
  std::optional<bool> https{};
  Replace<std::optional<ReceiveSessionState>> session{};
  Replace<std::optional<WebSendState>> webSendState{};
  std::optional<OrderedMap<QString, int>> pinAttempts{};
};
BRYNDLE_CHANGES(ServerStateChanges, httpServer, alias, port, https, session, webSendState,
                pinAttempts)

inline ServerState ServerState::copyWith(const ServerStateChanges& changes) const {
  return applyChanges(*this, changes);
}

}  // namespace bryndle
