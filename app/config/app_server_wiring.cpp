#include "config/app_server_wiring.h"

#include "config/tray_helper.h"

#include <algorithm>

#include <chrono>

#include "common/http/http_client_collection.h"
#include "provider/alias.h"
#include "provider/app_context.h"
#include "provider/load_selection_from_args_action.h"
#include "provider/network/app_receive_host.h"
#include "provider/network/receive_presenter.h"
#include "provider/network/send_notifier.h"
#include "provider/network/server/discovery_routes.h"
#include "provider/network/web_send_controller.h"
#include "util/platform.h"
#include "util/platform_helpers.h"

namespace bryndle {

namespace {
// The least time a cancel notice gets to reach the sender.
constexpr std::chrono::milliseconds kCancelNoticeTimeout{5000};

// Lets the review prompt decide whether to ask; nobody waits for it.
std::function<void()> askForReviewOf(std::weak_ptr<AppContext> weak) {
  return [weak] {
    const auto context = weak.lock();
    if (context && context->review) static_cast<void>(context->review->requestReviewIfNeeded());
  };
}
}  // namespace

namespace {

// What the discovery and hand-over routes ask of the running application. It holds the
// context weakly: a request may outlive the services while the program ends.
class AppDiscoveryRouteHost : public DiscoveryRouteHost {
 public:
  AppDiscoveryRouteHost(std::weak_ptr<AppContext> context, QPointer<QWidget> window,
                        std::function<void()> changeToSendTab)
      : context_(std::move(context)),
        window_(std::move(window)),
        changeToSendTab_(std::move(changeToSendTab)) {}

  DeviceInfoResult deviceInfo() const override {
    const auto context = context_.lock();
    return context && context->deviceInfo ? context->deviceInfo->state() : getDeviceInfo();
  }

  bool webSendStateExists() const override {
    const auto context = context_.lock();
    if (!context || !context->server) return false;
    const auto& state = context->server->state();
    return state && state->webSendState.has_value();
  }

  QCoro::Task<> registerDevice(Device device) override {
    const auto context = context_.lock();
    if (!context || !context->nearbyDevices) co_return;
    RegisterDeviceAction action{std::move(device)};
    co_await context->nearbyDevices->dispatchAsync(std::move(action));
  }

  void addDiscoveryLog(const QString& text) override {
    if (const auto context = context_.lock()) context->discoveryLogger.addLog(text);
  }

  bool isDesktop() const override { return checkPlatformIsDesktop(); }

  QCoro::Task<> showFromTray() override {
    const auto context = context_.lock();
    if (context && context->plugins.windowManager) {
      bryndle::showFromTray(context->plugins.windowManager, context->sleep);
    } else if (window_) {
      window_->show();
      window_->raise();
      window_->activateWindow();
    }
    co_return;
  }

  QCoro::Task<bool> loadSelectionFromArgs(QStringList args) override {
    const auto context = context_.lock();
    if (!context || !context->sendSelection) co_return false;
    LoadSelectionFromArgsAction action{std::move(args)};
    co_return co_await action.reduce(context->sendSelection);
  }

  void changeTabToSend() override {
    if (changeToSendTab_) changeToSendTab_();
  }

 private:
  std::weak_ptr<AppContext> context_;
  QPointer<QWidget> window_;
  std::function<void()> changeToSendTab_;
};

}  // namespace

void buildSendService(std::shared_ptr<AppContext> context) {
  if (!context->settings || !context->security || !context->isolates) return;
  std::weak_ptr<AppContext> weak = context;
  context->httpClients = std::make_unique<HttpClientProvider>(
      std::chrono::milliseconds(context->settings->state().discoveryTimeout),
      context->security->state(), [weak](const QString& text) {
        if (const auto context = weak.lock()) context->httpLogs.addLog(text);
      });
  // Requests that start later use the identity and time-out of that moment.
  auto updateClients = [weak] {
    const auto context = weak.lock();
    if (!context || !context->httpClients) return;
    context->httpClients->update(
        std::chrono::milliseconds(context->settings->state().discoveryTimeout),
        context->security->state());
  };
  QObject::connect(context->settings.get(), &ServiceBase::changed, context->settings.get(),
                   updateClients);
  QObject::connect(context->security.get(), &ServiceBase::changed, context->security.get(),
                   updateClients);

  // The screens' presenter when start-up made one; drivers and tests run without screens.
  if (!context->sendPresenter) context->sendPresenter = std::make_unique<HeadlessSendPresenter>();
  SendNotifierDependencies dependencies{
      *context->isolates,
      context->progress,
      *context->httpClients,
      *context->sendPresenter,
      [weak] {
        const auto context = weak.lock();
        const std::optional<ServerState> server =
            context->server ? context->server->state() : std::nullopt;
        return thisDevice(context->localIp ? context->localIp->state() : NetworkState{}, server,
                          context->deviceInfo->state(), context->security->state().certificateHash);
      },
      [weak] {
        const auto context = weak.lock();
        return context ? context->settings->state().sendMode : SendMode::single;
      },
      [weak](const std::vector<CrossFile>& sent) {
        if (const auto context = weak.lock())
          context->selectedSendingFiles->dispatch(RemoveSentItemsAction{sent});
      },
      askForReviewOf(weak)};
  context->send = std::make_shared<SendNotifier>(std::move(dependencies));
}

void buildServer(std::shared_ptr<AppContext> context, QPointer<QWidget> window,
                 std::function<void()> changeToSendTab) {
  if (!context->settings || !context->security) return;
  std::weak_ptr<AppContext> weak = context;
  SettingsService& settings = *context->settings;
  SecurityService& security = *context->security;

  context->fileSaver = std::make_unique<FileSaver>();
  // What a run that died left half written goes before anything is received: the folders
  // a session saves into unless the user picks another for it.
  QStringList saveFolders{getDefaultDestinationDirectory()};
  if (settings.state().destination) saveFolders.append(*settings.state().destination);
  context->fileSaver->removeLeftovers(saveFolders);

  // The receive side's own request (telling a sender of our cancel) uses a client of the
  // current identity. It is given at least a few seconds: a sender busy with our uploads
  // takes longer than a discovery probe's half second to shake hands, and a lost notice
  // leaves it believing its files failed.
  auto shortClient = [weak]() -> std::optional<HttpClient> {
    const auto context = weak.lock();
    if (!context || !context->security || !context->settings) return std::nullopt;
    const auto timeout =
        std::max(std::chrono::milliseconds(context->settings->state().discoveryTimeout),
                 kCancelNoticeTimeout);
    return createHttpClient(timeout, context->security->state());
  };
  // A receiver that cancels reaches our send session through its own cancel route.
  auto cancelSendSession = [weak](std::optional<QString> remoteSessionId, QString ip) {
    const auto context = weak.lock();
    return context && context->send && context->send->cancelSessionOfReceiver(remoteSessionId, ip);
  };
  auto receiveHost = std::make_shared<AppReceiveHost>(settings, context->favorites.get(),
                                                      context->receiveHistory.get(), shortClient,
                                                      cancelSendSession, askForReviewOf(weak));
  std::shared_ptr<ReceivePresenter> presenter = context->receivePresenter;
  if (!presenter) presenter = std::make_shared<HeadlessReceivePresenter>();
  auto routeHost =
      std::make_shared<AppDiscoveryRouteHost>(weak, window, std::move(changeToSendTab));

  ServerService::Dependencies dependencies;
  dependencies.startSettings = [&settings] {
    const SettingsState& state = settings.state();
    return ServerStartSettings{state.alias, state.https, serverPortFromSettings(state.port)};
  };
  dependencies.generateAlias = [] {
    return aliasForModel(getDeviceInfo().deviceModel, drawAliasNumber());
  };
  dependencies.tlsMaterial = [&security] {
    const StoredSecurityContext& identity = security.state();
    return ServerTlsMaterial{identity.privateKey.toUtf8(), identity.certificate.toUtf8()};
  };
  dependencies.fingerprint = [&security] { return security.state().certificateHash; };
  dependencies.installOtherRoutes = [weak, routeHost](SimpleServerRouteBuilder& routes,
                                                      const ReceiveRouteValues& values) {
    const auto context = weak.lock();
    if (!context || !context->persistence) return;
    installDiscoveryRoutes(routes,
                           DiscoveryRouteValues{values.alias, values.fingerprint, values.https,
                                                values.port, context->persistence->getShowToken()},
                           routeHost);
    SendController([routeHost] { return routeHost->webSendStateExists(); },
                   [locale = context->locale] { return locale->translations(); })
        .installRoutes(values.alias, values.fingerprint, routes);
  };
  dependencies.receiveHost = receiveHost;
  dependencies.receivePresenter = presenter;
  dependencies.progress = &context->progress;
  dependencies.selection = &context->selectedReceivingFiles;
  dependencies.fileSaver = context->fileSaver.get();
  context->server = std::make_unique<ServerService>(std::move(dependencies));
  presenter->setController(&context->server->receiveController());

  // The discovery workers answer with the running server's alias, port and scheme.
  if (context->isolates) {
    QObject::connect(context->server.get(), &ServiceBase::changed, context->isolates.get(), [weak] {
      const auto context = weak.lock();
      if (!context || !context->server || !context->isolates) return;
      const SettingsState& settings = context->settings->state();
      context->isolates->publishServerState(context->server->state(), settings.alias, settings.port,
                                            settings.https);
    });
  }
}

}  // namespace bryndle
