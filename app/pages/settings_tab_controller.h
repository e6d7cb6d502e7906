#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/model/device_info_result.h"
#include "config/foundation/screen_route.h"
#include "core/service.h"
#include "model/server_state.h"
#include "model/settings_state.h"

namespace bryndle {

class DeviceInfoService;
class IsolateController;
class LocalIpService;
class ServerService;
class SettingsService;
class ShellEntries;

// The text of one input field, shared by the dialogs that show it: each dialog's input reads
// it when it opens and follows every later change.
class TextController : public QObject {
  Q_OBJECT
 public:
  explicit TextController(QString text = {}, QObject* parent = nullptr)
      : QObject(parent), text_(std::move(text)) {}

  const QString& text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged(text_);
  }

 Q_SIGNALS:
  void textChanged(const QString& text);

 private:
  QString text_;
};

// What the settings screen shows. The text controllers belong to the controller; every copy
// of the view model points at the same five.
struct SettingsTabVm {
  bool advanced = false;
  TextController* aliasController = nullptr;
  TextController* deviceModelController = nullptr;
  TextController* portController = nullptr;
  TextController* timeoutController = nullptr;
  TextController* multicastController = nullptr;
  SettingsState settings{};
  // Absent while the server is stopped.
  std::optional<ServerState> serverState{};
  DeviceInfoResult deviceInfo{};
  std::vector<ThemeMode> themeModes{};
  std::vector<ColorMode> colorModes{};
  bool autoStart = false;
  bool autoStartLaunchHidden = false;
  bool showInContextMenu = false;
};

// The colour modes offered: `system` only where the platform supplies its own colours.
std::vector<ColorMode> offeredColorModes(bool dynamicColors);

// The settings screen's state and operations. It follows the settings, the server and the
// device information, reads the autostart and Send-to entries once when it starts, and runs
// what the screen's controls ask for. Errors meant for the user go to `showError` with the
// screen the operation was started from.
class SettingsTabController : public Service<SettingsTabVm> {
  Q_OBJECT
 public:
  struct Dependencies {
    SettingsService* settings = nullptr;
    ServerService* server = nullptr;  // null: no server to control
    IsolateController* isolates = nullptr;
    LocalIpService* localIp = nullptr;
    DeviceInfoService* deviceInfo = nullptr;
    bool dynamicColors = false;
    std::shared_ptr<ShellEntries> shellEntries{};
    // A new random alias (from the device model) and the machine's host name.
    std::function<QCoro::Task<QString>()> randomAlias{};
    std::function<QString()> hostName{};
    // Pushes the language page and finishes when it has closed.
    std::function<QCoro::Task<void>()> openLanguagePage{};
    // Shows `text` to the user on `screen` (a snackbar); nothing when the screen is gone.
    std::function<void(QPointer<QWidget> screen, QString text)> showError{};
  };

  explicit SettingsTabController(Dependencies dependencies, QObject* parent = nullptr);
  ~SettingsTabController() override;

  // Whether the first reading of the autostart and Send-to entries has landed.
  bool initialReadDone() const { return initialReadDone_; }

  QCoro::Task<void> onChangeTheme(QPointer<QWidget> screen, ThemeMode theme);
  QCoro::Task<void> onChangeColorMode(ColorMode colorMode);
  QCoro::Task<void> onTapLanguage();
  QCoro::Task<void> onToggleAutoStart();
  QCoro::Task<void> onToggleAutoStartLaunchHidden();
  QCoro::Task<void> onToggleShowInContextMenu();
  QCoro::Task<void> onTapStartServer(QPointer<QWidget> screen);
  QCoro::Task<void> onTapStopServer();
  QCoro::Task<void> onTapRestartServer(QPointer<QWidget> screen);
  void onTapAdvanced(bool advanced);

  // The alias dialog: every change of the text is stored as it stands (an empty one too).
  QCoro::Task<void> onAliasChanged(QPointer<QWidget> screen, QString alias);
  QCoro::Task<void> onGenerateRandomAlias(QPointer<QWidget> screen);
  QCoro::Task<void> onUseSystemName(QPointer<QWidget> screen);
  // The port dialog: a text that is a whole number is stored (0 too: the server start maps
  // an unusable port); anything else is not, and the field keeps what was typed. Answers
  // whether the text was taken.
  bool onPortChanged(QPointer<QWidget> screen, const QString& text);

 Q_SIGNALS:
  void initialReadFinished();

 private:
  QCoro::Task<void> initialize();
  void watchServices();
  void refreshFromServices();
  // Puts what a (re)started server really uses (its alias, its port) into the fields and the
  // settings, then makes the workers and the local addresses follow it. Throws what storing
  // throws; answers false when the controller went meanwhile.
  QCoro::Task<bool> adoptStartedServer(ServerState started);
  // Makes the workers and the local addresses follow a server that (re)started.
  void followStartedServer();
  QCoro::Task<void> storeAlias(QPointer<QWidget> screen, QString alias);
  QCoro::Task<void> storePort(QPointer<QWidget> screen, int port);
  void report(QPointer<QWidget> screen, const QString& text) const;

  Dependencies dependencies_;
  bool initialReadDone_ = false;
};

}  // namespace bryndle
