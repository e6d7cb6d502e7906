#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/model/dto/file_dto.h"
#include "common/model/stored_security_context.h"
#include "core/service.h"
#include "core/stream.h"
#include "model/receive_page_vm.h"
#include "provider/network/signaling_state.h"
#include "signalling_bridge/records.h"

namespace bryndle {

class OfferPresenter;

// A file of an offer as the shared record. Throws std::invalid_argument for a size that
// does not fit a signed 64-bit number, instead of making it negative.
FileDto toSharedFileDto(const signalling_bridge::FileDto& file);

// The page's status for the library's status of the transfer.
SessionStatus sessionStatusOf(const std::optional<signalling_bridge::RTCStatus>& status);

// The device of a client that a signalling server reports; it has no address, so nothing
// can be sent to it over HTTP.
Device toDevice(const signalling_bridge::ClientInfo& client, const QString& signalingServer);

// One offer that arrived through a signalling server: accepted at once through the library,
// its status followed, and shown on the incoming-request page once its files are known.
// Accepting, declining or closing that page has no effect: no transfer follows here.
class WebRTCReceiveService : public Service<WebRTCReceiveState> {
 public:
  // `securityContext` is this device's; its private key goes to the library and nowhere else.
  WebRTCReceiveService(QString signalingServer, QStringList stunServers,
                       signalling_bridge::SkSignalingConnection connection,
                       signalling_bridge::WsServerSdpMessage offer,
                       StoredSecurityContext securityContext,
                       std::shared_ptr<OfferPresenter> presenter, QObject* parent = nullptr);
  ~WebRTCReceiveService() override;

  const QString& signalingServer() const { return signalingServer_; }
  const QStringList& stunServers() const { return stunServers_; }
  // Present once the file list arrived and the page was asked for.
  const std::shared_ptr<ReceivePageVmProvider>& viewModel() const { return viewModel_; }

  // Accepts the offer, follows its statuses and then, without waiting, shows its page.
  // Throws the library's error when the offer cannot be accepted.
  QCoro::Task<void> acceptOffer();
  // Lists the offer's files and shows its page; without a controller nothing happens. A
  // failure is logged and shows no page.
  QCoro::Task<void> showOffer();

 private:
  ReceivePageVm buildViewModel() const;

  QString signalingServer_;
  QStringList stunServers_;
  StoredSecurityContext securityContext_;
  std::shared_ptr<OfferPresenter> presenter_;
  std::optional<Stream<signalling_bridge::RTCStatus>> statuses_;
  Subscription statusSubscription_;
  std::vector<FileDto> files_;
  // One file whose MIME type is text: its preview is the message.
  std::optional<QString> message_;
  std::shared_ptr<ReceivePageVmProvider> viewModel_;
};

// Replaces the status of the offer's state.
struct SetStatusAction {
  signalling_bridge::RTCStatus status;
  WebRTCReceiveState reduce(const WebRTCReceiveState& state) const;
};

}  // namespace bryndle
