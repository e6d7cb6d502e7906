#pragma once

#include <QPointer>
#include <QString>

#include "common/model/file_type.h"

namespace bryndle {

class ReceiveController;

// The user's side of an incoming transfer: the pages that the receive controller opens. The
// screens implement it; without screens the headless presenter below stands in.
class ReceivePresenter {
 public:
  virtual ~ReceivePresenter() = default;

  // The window comes forward (from the tray, minimised or unfocused) for a new request.
  virtual void bringWindowForward() {}
  // The incoming-request page on the live session; its decision reaches the controller
  // through acceptFileRequest / declineFileRequest / closeSession.
  virtual void showIncomingRequest(const QString& sessionId) = 0;
  // Every page above the receive page is closed (the sender cancelled while it waited).
  virtual void closePagesAboveReceive() {}
  // The progress page of the session, without app bar; leaving it closes the session.
  virtual void showProgress(const QString& sessionId) = 0;
  // The home page with its receive tab as the only page (after a quick-saved transfer).
  virtual void goHome() = 0;
  // Offers to open the last received file.
  virtual void showOpenFileDialog(const QString& path, FileType fileType, bool savedToGallery) {
    (void)path;
    (void)fileType;
    (void)savedToGallery;
  }
};

// Runs without screens: nobody can decide, so a request that quick save does not take is
// declined at once instead of keeping its sender waiting for ever.
class HeadlessReceivePresenter : public ReceivePresenter {
 public:
  void setController(ReceiveController* controller) { controller_ = controller; }

  void showIncomingRequest(const QString& sessionId) override;
  void showProgress(const QString&) override {}
  void goHome() override {}

 private:
  QPointer<ReceiveController> controller_;
};

}  // namespace bryndle
