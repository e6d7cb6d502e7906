#pragma once

#include <QLockFile>

#include <memory>
#include <optional>

#include "config/start_up_steps.h"
#include "plugins/desktop_plugins.h"
#include "provider/dynamic_colors.h"

namespace bryndle {

struct AppContext;
class LocaleSettings;
class PersistenceService;
namespace signalling_bridge {
class NativeLib;
}

// The steps of a real start on a desktop: the services that exist take their step's place.
// What pre-init opens before the application context exists (the native binding, the
// settings store) is kept here until the context takes it over.
class DesktopStartUpSteps : public StartUpSteps {
 public:
  explicit DesktopStartUpSteps(QWidget* window, plugins::DesktopPlugins plugins = {});
  ~DesktopStartUpSteps() override;

  QCoro::Task<> loadNativeLibraries() override;
  QCoro::Task<bool> readAccentColors() override;
  QCoro::Task<OpenedSettings> openSettingsStore(bool dynamicColorsAvailable) override;
  QCoro::Task<> createSendToEntry() override;
  QCoro::Task<> initTexts() override;
  QCoro::Task<bool> handOverToRunningCopy(QStringList arguments) override;
  QCoro::Task<> setUpTray() override;
  QCoro::Task<> initWindowDimensions() override;
  void registerWindowReady(bool hidden) override;
  void windowReady() override;
  QCoro::Task<> buildStateContainer(std::shared_ptr<AppContext> context) override;
  QCoro::Task<> setUpWorkers(std::shared_ptr<AppContext> context) override;
  void startMulticastListener(std::shared_ptr<AppContext> context) override;
  void setUpSignalingConnections(std::shared_ptr<AppContext> context) override;
  QCoro::Task<> startServerFromSettings(std::shared_ptr<AppContext> context) override;
  void changeToSendTab(std::shared_ptr<AppContext> context) override;

 private:
  std::shared_ptr<signalling_bridge::NativeLib> nativeLib_;
  std::unique_ptr<PersistenceService> persistence_;
  // Held from before the settings are opened until the hand-over or this copy's server start.
  std::unique_ptr<QLockFile> settingsLock_;
  std::shared_ptr<LocaleSettings> locale_;
  std::optional<DynamicColors> dynamicColors_;
  QPointer<QWidget> window_;
  plugins::DesktopPlugins plugins_;
  bool startHidden_ = false;
  bool windowReadyRegistered_ = false;
};

// The signalling service over the context's settings, identity, device information, nearby
// devices and native binding; nothing without them.
void buildSignalingService(AppContext& context);

// Items arrived from the start arguments or a second start: the home page has no send tab to
// switch to, so while it is on top its "Send Files" page opens over it and shows them. Over
// any other page nothing changes; the items wait in the selection.
void showItemsToSend(AppContext& context);

// The arguments as a second start hands them over: the running copy has another current
// folder, so relative paths become absolute; options and the shared-items text stay as given.
QStringList absoluteArguments(const QStringList& arguments, const QString& currentFolder);

}  // namespace bryndle
