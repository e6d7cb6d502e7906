#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace bryndle {

// The pages and the dialog that the send service opens. The screens implement it on the
// application's navigator; without screens the headless one below stands in.
class SendPresenter {
 public:
  virtual ~SendPresenter() = default;

  // The send status page for a new session, with a fade transition and no app bar; leaving
  // it closes the session.
  virtual void openSendPage(QString sessionId) = 0;
  // The progress page for an accepted session, with a fade transition, after removing every
  // page above the home page.
  virtual void openProgressPage(QString sessionId, bool showAppBar, bool closeSessionOnLeave) = 0;
  // The home page with the send tab as the only page.
  virtual void showHomeWithSendTab() = 0;
  // The PIN dialog with hidden input; `showInvalid` tells that the last PIN was wrong.
  // Completes with the typed text (possibly empty), or nothing when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> askPin(bool showInvalid) = 0;
};

// For a program without screens: no pages, and a PIN cannot be asked, so a receiver that
// demands one is answered by cancelling.
class HeadlessSendPresenter final : public SendPresenter {
 public:
  void openSendPage(QString) override {}
  void openProgressPage(QString, bool, bool) override {}
  void showHomeWithSendTab() override {}
  QCoro::Task<std::optional<QString>> askPin(bool) override { co_return std::nullopt; }
};

}  // namespace bryndle
