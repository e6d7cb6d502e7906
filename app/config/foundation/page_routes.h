#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/model/file_type.h"
#include "config/foundation/screen_route.h"
#include "model/receive_page_vm.h"
#include "provider/home_page_controller.h"

namespace bryndle {

// The pages that services and screens open, by what they show. Each screen's own file pair
// builds its route or its content; this table is where they plug in, so that the presenters
// and the home page reach them without knowing the pages. An entry that is empty is a screen
// that does not exist yet: its caller does without (see each entry).
struct PageRoutes {
  // The home page as the only page, after a service replaced the stack (the app-start flag
  // cleared). Set by the root.
  std::function<std::unique_ptr<ScreenRoute>(HomeTab initialTab)> home;
  // Runs after the first frame of every home page: the post-start sequence. Set by the root.
  std::function<void(QPointer<QWidget> homePage, bool appStart)> homeFirstFrame;
  // Shows a short message at the bottom of `page` (the page on top when it was asked for).
  std::function<void(QPointer<QWidget> page, QString text)> showSnackbar;

  // The contents that the home page frames: the send screen, the receive screen and the
  // settings screen. Empty: the frame is shown with an empty body.
  std::function<QWidget*()> sendTab;
  std::function<QWidget*()> receiveTab;
  std::function<QWidget*()> settingsTab;

  // The language page (the settings screen opens it).
  std::function<std::unique_ptr<ScreenRoute>()> language;

  // The incoming-request page of the live receive session. Empty: the request is declined
  // at once, as without screens.
  std::function<std::unique_ptr<ScreenRoute>(QString sessionId)> incomingRequest;
  // The same page for an offer that came through a signalling server. Empty: no page.
  std::function<std::unique_ptr<ScreenRoute>(std::shared_ptr<ReceivePageVmProvider> viewModel)>
      incomingOffer;
  // The progress page of a session, receiving or sending. Empty: no page.
  std::function<std::unique_ptr<ScreenRoute>(QString sessionId, bool showAppBar,
                                             bool closeSessionOnLeave)>
      progress;
  // The send status page of a new outgoing session. Empty: no page.
  std::function<std::unique_ptr<ScreenRoute>(QString sessionId)> sendStatus;
  // The PIN dialog: the typed text, or nothing when cancelled. Empty: the PIN is not asked
  // and the send is cancelled.
  std::function<QCoro::Task<std::optional<QString>>(bool showInvalid)> askPin;
  // Offers to open the last received file. Empty: nothing is offered.
  std::function<void(QString path, FileType fileType, bool savedToGallery)> openFileDialog;
};

}  // namespace bryndle
