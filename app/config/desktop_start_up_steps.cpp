#include "config/desktop_start_up_steps.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <chrono>

#include <nlohmann/json.hpp>

#include "common/api_route.h"
#include "common/http/http_client.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "config/app_server_wiring.h"
#include "config/foundation/navigator.h"
#include "config/tray_helper.h"
#include "core/record_json.h"
#include "gen/locale_settings.h"
#include "pages/home_page.h"
#include "provider/app_context.h"
#include "provider/isolate/initial_sync_state.h"
#include "provider/network/offer_presenter.h"
#include "provider/network/signaling_service.h"
#include "provider/persistence_system.h"
#include "provider/settings_folder_lock.h"
#include "provider/window_dimensions_controller.h"
#include "signalling_bridge/native_lib.h"
#include "util/context_menu_helper.h"
#include "util/native/shell_link.h"
#include "util/platform_helpers.h"

namespace bryndle {
namespace {

// A copy that runs answers at once on loopback; anything slower counts as no copy at all.
constexpr std::chrono::milliseconds kHandOverTimeout{100};

}  // namespace

QStringList absoluteArguments(const QStringList& arguments, const QString& currentFolder) {
  QStringList result;
  result.reserve(arguments.size());
  bool nextIsSharedItems = false;
  const QDir base(currentFolder);
  for (const QString& argument : arguments) {
    if (nextIsSharedItems) {
      nextIsSharedItems = false;
      result << argument;
    } else if (argument == QLatin1String("--share")) {
      nextIsSharedItems = true;
      result << argument;
    } else if (argument.startsWith(QLatin1Char('-')) || QDir::isAbsolutePath(argument)) {
      result << argument;
    } else {
      result << QDir::cleanPath(base.absoluteFilePath(argument));
    }
  }
  return result;
}

DesktopStartUpSteps::DesktopStartUpSteps(QWidget* window, plugins::DesktopPlugins plugins)
    : StartUpSteps(window),
      locale_(std::make_shared<LocaleSettings>()),
      window_(window),
      plugins_(plugins) {}

QCoro::Task<> DesktopStartUpSteps::setUpTray() {
  initTray(plugins_.tray, locale_->translations());
  co_return;
}

QCoro::Task<> DesktopStartUpSteps::initWindowDimensions() {
  if (!persistence_ || !plugins_.windowManager) co_return;
  WindowDimensionsController(*persistence_, plugins_.screenInfo)
      .initDimensionsConfiguration(*plugins_.windowManager);
}

void DesktopStartUpSteps::registerWindowReady(bool hidden) {
  StartUpSteps::registerWindowReady(hidden);
  windowReadyRegistered_ = true;
  startHidden_ = hidden;
}

void DesktopStartUpSteps::windowReady() {
  plugins::WindowManagerPlugin* windowManager = plugins_.windowManager;
  if (!windowManager) {
    StartUpSteps::windowReady();
    return;
  }
  if (!windowReadyRegistered_) return;
  // The asleep flag already holds the hidden flag; only the window follows it here.
  Service<bool> asleep(startHidden_);
  if (startHidden_) {
    hideToTray(windowManager, plugins_.tray, asleep);
  } else {
    showFromTray(windowManager, asleep);
  }
}

DesktopStartUpSteps::~DesktopStartUpSteps() = default;

QCoro::Task<> DesktopStartUpSteps::loadNativeLibraries() {
  // Throws NativeLibError, which ends start-up on the error screen.
  nativeLib_ = signalling_bridge::initNativeLib();
  co_return;
}

QCoro::Task<bool> DesktopStartUpSteps::readAccentColors() {
  dynamicColors_ = getDynamicColors(AccentColorSource::fromPlugin(plugins_.accentColors));
  co_return dynamicColors_.has_value();
}

QCoro::Task<OpenedSettings> DesktopStartUpSteps::openSettingsStore(bool dynamicColorsAvailable) {
  PersistenceOptions options = systemPersistenceOptions(dynamicColorsAvailable);
  // A stored tag picks the best-matching built-in locale; none follows the device.
  options.applyLocale = [locale = locale_](const std::optional<QString>& languageTag) {
    if (languageTag)
      locale->setLocaleRaw(*languageTag);
    else
      locale->useDeviceLocale();
  };
  // Two starts at one moment would each make an identity; the second waits here until the
  // first either handed over or serves, and then hands over to it.
  if (checkPlatformIsDesktop(options.platform)) {
    settingsLock_ = co_await SettingsFolderLock::acquire(
        SettingsFolderLock::folderFor(options.locations, options.platform));
  }
  persistence_ = PersistenceService::initialize(std::move(options));
  co_return OpenedSettings{persistence_->isFirstAppStart(), persistence_->isPortableMode()};
}

QCoro::Task<> DesktopStartUpSteps::createSendToEntry() {
  const std::shared_ptr<ShellLinkWriter> writer = createShellLinkWriter();
  ContextMenuHelper helper(ContextMenuEnvironment::system(writer.get()));
  // Logs its own failure; a missing entry never stops the start.
  co_await helper.enableContextMenu();
}

QCoro::Task<> DesktopStartUpSteps::initTexts() {
  initI18n(*locale_);
  co_return;
}

QCoro::Task<bool> DesktopStartUpSteps::handOverToRunningCopy(QStringList arguments) {
  if (!persistence_) co_return false;
  bool handedOver = false;
  try {
    const StoredSecurityContext identity = persistence_->getSecurityContext();
    const bool https = persistence_->isHttps();
    const HttpClient client = createHttpClient(kHandOverTimeout, identity);

    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (const QString& argument : absoluteArguments(arguments, QDir::currentPath()))
      args.push_back(argument.toStdString());
    nlohmann::ordered_json body;
    body["args"] = std::move(args);

    ClientRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = QUrl(
        targetRaw(ApiRoute::show, QStringLiteral("127.0.0.1"), persistence_->getPort(), https));
    request.query = {{QStringLiteral("token"), persistence_->getShowToken()}};
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.body = QByteArray::fromStdString(dumpJson(body));
    // The token goes only to a copy that holds this very identity: both read one settings file.
    if (https) request.expectedFingerprint = identity.certificateHash;
    co_await client.send(std::move(request));
    handedOver = true;
  } catch (...) {
    // No copy listens, it refused, or it took too long: this process is the only copy.
  }
  if (handedOver) settingsLock_.reset();
  co_return handedOver;
}

QCoro::Task<> DesktopStartUpSteps::buildStateContainer(std::shared_ptr<AppContext> context) {
  context->nativeLib = std::move(nativeLib_);
  context->persistence = std::move(persistence_);
  context->locale = locale_;
  context->dynamicColors.set(dynamicColors_);
  if (!context->persistence) co_return;
  context->settings = std::make_unique<SettingsService>(*context->persistence);
  context->animations = std::make_unique<AnimationSwitch>(*context->settings, context->sleep);
  context->security = std::make_unique<SecurityService>(*context->persistence);
  // The desktop platforms offer no in-app review; the prompt logs that and asks nothing.
  context->review = std::make_unique<InAppReviewService>(*context->persistence, nullptr);
  context->deviceInfo = std::make_unique<DeviceInfoService>(getDeviceInfo(), *context->settings);
  context->favorites = makeFavoritesService(*context->persistence);
  context->receiveHistory = makeReceiveHistoryService(*context->persistence);

  context->interfaceLister = std::make_unique<SystemNetworkInterfaceLister>();
  context->wifiAddress = std::make_unique<LinuxWifiAddressSource>(*context->interfaceLister);
  if (context->plugins.connectivity) {
    context->connectivity =
        std::make_unique<PluginConnectivityMonitor>(context->plugins.connectivity);
  } else {
    context->connectivity = std::make_unique<QtConnectivityMonitor>();
  }
  SettingsService* settings = context->settings.get();
  context->localIp = std::make_unique<LocalIpService>(
      LocalIpSources{
          context->interfaceLister.get(), context->wifiAddress.get(),
          [settings] {
            const SettingsState& state = settings->state();
            auto list = [](const std::optional<std::vector<QString>>& names) {
              return names ? std::optional<QStringList>(QStringList(names->begin(), names->end()))
                           : std::nullopt;
            };
            return InterfaceFilter{list(state.networkWhitelist), list(state.networkBlacklist)};
          }},
      context->connectivity.get());
}

QCoro::Task<> DesktopStartUpSteps::setUpWorkers(std::shared_ptr<AppContext> context) {
  if (!context->settings) co_return;
  context->isolates = std::make_unique<IsolateController>(initialSyncState(
      context->settings->state(), context->security->state(), context->deviceInfo->state()));
  IsolateController& isolates = *context->isolates;
  connectSettingsToWorkers(*context->settings, isolates);
  connectSecurityToWorkers(*context->security, isolates);
  connectDeviceInfoToWorkers(*context->deviceInfo, isolates);
  co_await isolates.setUpIsolates(AndroidUriContentStreamResolver{});
  context->nearbyDevices = std::make_unique<NearbyDevicesService>(
      isolates, context->discoveryLogger, nearbyFavoritesOf(*context->favorites));
  // A hand-over that added something switches the home page to its send tab.
  std::weak_ptr<AppContext> weak = context;
  buildServer(context, window_, [weak] {
    if (const auto context = weak.lock()) {
      context->homePageController.dispatch(ChangeTabAction{HomeTab::send});
      showItemsToSend(*context);
    }
  });
  buildSendService(context);
  buildSignalingService(*context);
}

void buildSignalingService(AppContext& context) {
  if (!context.persistence || !context.settings || !context.security || !context.deviceInfo) return;
  SettingsService* settings = context.settings.get();
  DeviceInfoService* deviceInfo = context.deviceInfo.get();
  SecurityService* security = context.security.get();
  context.signaling = std::make_unique<SignalingService>(
      context.nativeLib, initialSignalingState(*context.persistence),
      SignalingSources{[settings] { return settings->state().alias; },
                       [deviceInfo] { return deviceInfo->state(); },
                       [security] { return security->state(); }},
      QPointer<NearbyDevicesService>(context.nearbyDevices.get()),
      context.offerPresenter ? context.offerPresenter : std::make_shared<HeadlessOfferPresenter>());
}

QCoro::Task<> DesktopStartUpSteps::startServerFromSettings(std::shared_ptr<AppContext> context) {
  // A no-op while it runs; a failure to bind reaches the caller, which tells the user. Either
  // way the next start of this folder may go on: it finds this copy serving, or no server.
  struct Release {
    std::unique_ptr<QLockFile>& lock;
    ~Release() { lock.reset(); }
  } release{settingsLock_};
  if (context->server) context->server->startServerFromSettings();
  co_return;
}

void DesktopStartUpSteps::changeToSendTab(std::shared_ptr<AppContext> context) {
  context->homePageController.dispatch(ChangeTabAction{HomeTab::send});
  showItemsToSend(*context);
}

void showItemsToSend(AppContext& context) {
  ScreenRoute* top = context.navigator ? context.navigator->top() : nullptr;
  if (!top || top->name() != QLatin1String("home")) return;
  if (auto* home = qobject_cast<HomePage*>(top->widget())) home->openSendFiles();
}

void DesktopStartUpSteps::setUpSignalingConnections(std::shared_ptr<AppContext> context) {
  // Opened once; a later home page finds them running.
  if (context->signaling) context->signaling->setupSignalingConnection();
}

void DesktopStartUpSteps::startMulticastListener(std::shared_ptr<AppContext> context) {
  if (!context->nearbyDevices) return;
  // Runs for the life of the workers; nobody waits for it.
  context->nearbyDevices->dispatchAsync(StartMulticastListener{});
}

}  // namespace bryndle
