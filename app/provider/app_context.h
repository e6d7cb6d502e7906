#pragma once

#include <QStringList>

#include <memory>

#include "common/http/http_client_collection.h"
#include "core/service.h"
#include "gen/locale_settings.h"
#include "plugins/desktop_plugins.h"
#include "provider/animation_switch.h"
#include "provider/apk_provider.h"
#include "provider/device_info_service.h"
#include "provider/dynamic_colors.h"
#include "provider/favorites_service.h"
#include "provider/home_page_controller.h"
#include "provider/in_app_review_service.h"
#include "provider/isolate/isolate_controller.h"
#include "provider/logs/discovery_logger.h"
#include "provider/logs/http_logs_service.h"
#include "provider/network/connectivity_monitor.h"
#include "provider/network/local_ip_service.h"
#include "provider/network/nearby_devices_service.h"
#include "provider/network/offer_presenter.h"
#include "provider/network/receive_presenter.h"
#include "provider/network/send_presenter.h"
#include "provider/network/server_service.h"
#include "provider/network/signaling_service.h"
#include "provider/persistence_service.h"
#include "provider/progress_notifier.h"
#include "provider/receive_history_service.h"
#include "provider/security_service.h"
#include "provider/selected_receiving_files_notifier.h"
#include "provider/selected_sending_files_notifier.h"
#include "provider/send_item_selection.h"
#include "provider/settings_service.h"
#include "signalling_bridge/native_lib.h"
#include "util/native/file_saver.h"
#include "util/shell_entries.h"

namespace bryndle {

class Navigator;
class SendNotifier;
struct PageRoutes;
class ScreenWakeLock;

// The services of the running application by name, built once during start-up and handed
// to whoever needs them by reference. Tests build their own with fakes.
//
// Members are destroyed in reverse order: the settings store and the native binding come
// first, so that every service that reads them goes before them; the workers' controller goes
// after those that use it (nearby devices, sending), before the server and the file saver.
struct AppContext {
  // The current locale and its text table; start-up chooses the locale while it opens the
  // settings store, before this context exists, and hands it over.
  std::shared_ptr<LocaleSettings> locale = std::make_shared<LocaleSettings>();
  // The platform's accent colours as start-up read them (dynamicColorsProvider).
  DynamicColorsHolder dynamicColors;
  // The desktop plug-ins that the runner registered (none in tests that do not set them).
  plugins::DesktopPlugins plugins;
  // Keeps the display on while files move; start-up makes the platform's, tests a fake, and
  // without one the screen keeps its own rules.
  std::shared_ptr<ScreenWakeLock> wakeLock;
  // The one page stack and the table of pages that plug into it. Both exist before the
  // services, so that the presenters the services are built with push through the navigator.
  std::shared_ptr<Navigator> navigator;
  std::shared_ptr<PageRoutes> pageRoutes;
  // The pages the receive controller opens; null: the server is built with the headless one.
  std::shared_ptr<ReceivePresenter> receivePresenter;
  // The pages of offers that come through signalling servers; null: none are shown.
  std::shared_ptr<OfferPresenter> offerPresenter;
  // The binding to the native signalling library, loaded before anything else.
  std::shared_ptr<signalling_bridge::NativeLib> nativeLib;
  // The settings file; empty only in tests that build their own context.
  std::unique_ptr<PersistenceService> persistence;
  std::unique_ptr<SettingsService> settings;
  std::unique_ptr<SecurityService> security;
  std::unique_ptr<DeviceInfoService> deviceInfo;
  // The review prompt (inAppReviewService), over the settings store; empty until it is open.
  std::unique_ptr<InAppReviewService> review;
  // The autostart and Send-to entries; null: the system's (tests put a fake here).
  std::shared_ptr<ShellEntries> shellEntries;
  // The program's arguments without the program name, unchanged for the life of the process.
  QStringList appArguments;
  // The home page's current tab (homePageControllerProvider).
  HomePageController homePageController;
  // True while the window is hidden in the tray or minimised; starts true with "--hidden".
  Service<bool> sleep{false};
  // Whether animations run (animationProvider): on while the setting is and the window is
  // awake. Built with the settings; empty in tests that build no settings.
  std::unique_ptr<AnimationSwitch> animations;
  HttpLogsService httpLogs;
  DiscoveryLogger discoveryLogger;
  // The installed applications' listings and package sizes that the app picker shows; kept
  // when the picker closes. They are made over the plug-in when the picker first opens.
  std::unique_ptr<ApkListCache> apkLists;
  ApkSizeCache apkSizes;
  // The items chosen for sending.
  std::shared_ptr<SelectedSendingFilesNotifier> selectedSendingFiles =
      std::make_shared<SelectedSendingFilesNotifier>();
  // The same selection as start-up reads the arguments into; tests put a fake here.
  std::shared_ptr<SendItemSelection> sendSelection = selectedSendingFiles;
  // Both read the settings store: empty until it is open (makeFavoritesService,
  // makeReceiveHistoryService), and it must outlive them.
  std::unique_ptr<FavoritesService> favorites;
  std::unique_ptr<ReceiveHistoryService> receiveHistory;
  // The progress of every running transfer, and the receive page's choice of files.
  ProgressNotifier progress;
  SelectedReceivingFilesNotifier selectedReceivingFiles;
  // Built with the server: the file saver runs a thread of its own, and the server service
  // (AppReceiveHost over the services above) needs the settings store open.
  std::unique_ptr<FileSaver> fileSaver;
  std::unique_ptr<ServerService> server;
  // The five workers and their mirrored state; told to stop on quit, before the context goes.
  std::unique_ptr<IsolateController> isolates;
  // The local addresses (localIpProvider), with what it reads them from.
  std::unique_ptr<NetworkInterfaceLister> interfaceLister;
  std::unique_ptr<WifiAddressSource> wifiAddress;
  std::unique_ptr<ConnectivityMonitor> connectivity;
  std::unique_ptr<LocalIpService> localIp;
  // Devices found by the discovery workers; it reaches them through the controller above.
  std::unique_ptr<NearbyDevicesService> nearbyDevices;
  // The outgoing transfers (sendProvider); it uses the workers and the progress above, so it
  // goes before them. Empty until start-up builds it.
  std::unique_ptr<HttpClientProvider> httpClients;
  // The pages and the dialog the send service opens; null until start-up makes them, and
  // buildSendService then takes the headless one.
  std::unique_ptr<SendPresenter> sendPresenter;
  std::shared_ptr<SendNotifier> send;
  // The signalling connections (signalingProvider) and the offers they bring; they report
  // to the nearby devices and use the native binding, so they go before both.
  std::unique_ptr<SignalingService> signaling;
};

}  // namespace bryndle
