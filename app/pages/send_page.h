#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "common/model/device.h"
#include "common/model/session_status.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace bryndle {

class AnimationSwitch;
class DeviceInfoService;
class FavoritesService;
class LocalIpService;
class LocaleSettings;
class Navigator;
class ScreenRoute;
class SecurityService;
class SendNotifier;
class ServerService;

namespace plugins {
struct DesktopPlugins;
}

// Cancels the outgoing session: the receiver is told and the session goes. Answers whether
// the service (none: null) still held it.
bool cancelSendSession(SendNotifier* send, const QString& sessionId);

// The send status page: this device, an arrow, the target, and while the session exists its
// status ("Waiting for response…", a refusal in orange, "Error" with its detail) with one
// button, "Cancel" while waiting and "Close" after. Both end the session and close the page.
class SendPage : public QWidget {
  Q_OBJECT
 public:
  // Any service but the locale may be missing (null); without the device information the
  // page shows an empty own device.
  struct Dependencies {
    Navigator* navigator = nullptr;
    const LocaleSettings& locale;
    const AnimationSwitch* animations = nullptr;
    // The taskbar's progress.
    const plugins::DesktopPlugins& plugins;
    std::shared_ptr<SendNotifier> send;
    // The target's name among the favourites.
    const FavoritesService* favorites = nullptr;
    // What this device is, for its own tile.
    const DeviceInfoService* deviceInfo = nullptr;
    const ServerService* server = nullptr;
    const LocalIpService* localIp = nullptr;
    const SecurityService* security = nullptr;
  };

  SendPage(Dependencies dependencies, QString sessionId, bool showAppBar,
           QWidget* parent = nullptr);
  ~SendPage() override;

  const QString& sessionId() const { return sessionId_; }
  // The route that shows the page; the button pops it.
  void setRoute(ScreenRoute* route) { route_ = route; }
  // The button's steps: cancel the session, then close the page.
  void cancelAndClose();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  Dependencies dependencies_;
  std::shared_ptr<SendNotifier> send_;
  QString sessionId_;
  QPointer<ScreenRoute> route_;
  // Copied at the cancel, so that the page still draws once the session has gone.
  std::optional<Device> keptOwn_;
  std::optional<Device> keptTarget_;
  std::optional<SessionStatus> lastStatus_;
  bool statusSeen_ = false;
  bool built_ = false;

  QWidget* content_;
  QVBoxLayout* tiles_;
  QWidget* ownTile_ = nullptr;
  QWidget* targetTile_ = nullptr;
  QString targetKey_;
  QWidget* actions_;
  QLabel* status_;
  QToolButton* info_;
  class Button* button_;
};

// The page as a route: Esc and the back gesture leave it at once and then cancel the
// session; the send service removing it (the receiver accepted) cancels nothing.
std::unique_ptr<ScreenRoute> makeSendStatusRoute(SendPage::Dependencies dependencies,
                                                 QString sessionId, bool showAppBar = false,
                                                 bool closeSessionOnLeave = true);

}  // namespace bryndle
