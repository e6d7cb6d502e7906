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

  // The controller whose session the pages decide on, once it exists.
  virtual void setController(ReceiveController* controller) { (void)controller; }

  // The window comes forward (from the tray, minimised or unfocused) for a new request.
  virtual void bringWindowForward() {}
  // The incoming-request page on the live session; its decision reaches the controller
  // through acceptFileRequest / declineFileRequest / closeSession.
  virtual void showIncomingRequest(const QString& sessionId) = 0;
  // Every page above the receive page is closed (the sender cancelled while it waited).
  virtual void closePagesAboveReceive() {}
  // The progress page of the session, without app bar; leaving it closes the session.
  virtual void showProgress(const QString& sessionId) = 0;
  // The sender cancelled the session, which stays (in `canceledBySender`) until its page is
  // closed; the page itself follows the session's status.
  virtual void senderCanceled(const QString& sessionId) { (void)sessionId; }
  // The home page with its receive tab as the only page (after a quick-saved transfer).
  virtual void goHome() = 0;
  // A request could not be taken because nothing can be saved (the destination folder cannot
  // be made or written); the text names the folder and why.
  virtual void showReceiveFailure(const QString& error) { (void)error; }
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
  void setController(ReceiveController* controller) override;

  void showIncomingRequest(const QString& sessionId) override;
  void showProgress(const QString&) override {}
  // Nobody is there to close the cancelled session's page, and while the session exists
  // every other sender is refused, so it is closed at once.
  void senderCanceled(const QString& sessionId) override;
  void goHome() override {}

 private:
  QPointer<ReceiveController> controller_;
};

}  // namespace bryndle
