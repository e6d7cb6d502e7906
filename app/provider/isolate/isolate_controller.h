#pragma once

#include <QObject>

#include <utility>

#include "common/util/id_provider.h"
#include "core/service.h"
#include "model/server_state.h"
#include "provider/isolate/isolate_actions.h"
#include "provider/isolate/parent_isolate_state.h"

namespace bryndle {

// An action that posts a task and so needs a task id.
template <class A>
concept TaskSendingAction = requires(A action, const ParentIsolateState& state, IdProvider& ids) {
  {action.reduce(state, ids)};
};

// The main thread's controller of the five workers. It holds their connectors and the state
// last published to them, and the one counter of task ids. Dropping it stops the workers.
class IsolateController : public Service<ParentIsolateState> {
 public:
  explicit IsolateController(SyncState initial, QObject* parent = nullptr)
      : Service(ParentIsolateState::initial(std::move(initial)), parent) {}

  using Service::dispatch;
  using Service::dispatchAsync;

  template <class A>
  requires TaskSendingAction<A>
  auto dispatch(A action) {
    auto reduced = action.reduce(std::as_const(state()), taskIds_);
    if constexpr (IsReduced<decltype(reduced)>::value) {
      setState(std::move(reduced.state));
      return std::move(reduced.result);
    } else {
      setState(ParentIsolateState(std::move(reduced)));
    }
  }

  // The start-up entry: starts the five workers and completes once they all run.
  QCoro::Task<void> setUpIsolates(AndroidUriContentStreamResolver resolver,
                                  IsolateHandlers handlers = standardIsolateHandlers());

  // The change hooks of the services whose values the workers mirror. The settings and the
  // server state publish only when a mirrored value differs from the published one.
  void publishSettings(const std::optional<QStringList>& networkWhitelist,
                       const std::optional<QStringList>& networkBlacklist,
                       const QString& multicastGroup, int discoveryTimeout);
  void publishSecurityContext(const StoredSecurityContext& securityContext);
  void publishDeviceInfo(const DeviceInfoResult& deviceInfo);
  void publishServerState(const QString& alias, int port, ProtocolType protocol, bool serverRunning,
                          bool download);
  // The server service's hook: the running server's values, or the settings' while it is
  // stopped; `download` while it offers files by link.
  void publishServerState(const std::optional<ServerState>& server, const QString& settingsAlias,
                          int settingsPort, bool settingsHttps);

 private:
  IdProvider taskIds_;
};

}  // namespace bryndle
