/*
 * Follows one offer from a signalling server, from accepting it to showing its page. acceptOffer()
 * obtains a controller from the library, subscribes to its statuses, puts the controller into the
 * state and starts showOffer(), which reads the file list and builds the view model. Later status
 * changes go through SetStatusAction into the state and from there into the page. The service can
 * be destroyed while either coroutine waits, so both check a QPointer before touching members
 * again. The free functions turn the library's records into the application's own.
 */
#include "provider/network/webrtc_receive_service.h"

#include <QDateTime>

#include <limits>
#include <stdexcept>

#include "common/model/mime_type.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "provider/network/offer_presenter.h"

namespace bryndle {
namespace {

namespace sb = signalling_bridge;

const Logger& webRtcLogger() {
  static const Logger logger{QString(logger_names::webRtcReceive)};
  return logger;
}

// An absent time and one that cannot be parsed both give none, so a malformed timestamp does not
// fail the offer.
std::optional<QDateTime> readTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time;
}

// An absent type counts as desktop, and so does a value outside the enumerators, which reaches the
// last return.
DeviceType sharedDeviceType(const std::optional<sb::DeviceType>& type) {
  if (!type) return DeviceType::desktop;
  switch (*type) {
    case sb::DeviceType::mobile:
      return DeviceType::mobile;
    case sb::DeviceType::desktop:
      return DeviceType::desktop;
    case sb::DeviceType::web:
      return DeviceType::web;
    case sb::DeviceType::headless:
      return DeviceType::headless;
    case sb::DeviceType::server:
      return DeviceType::server;
  }
  return DeviceType::desktop;
}

}  // namespace

FileDto toSharedFileDto(const sb::FileDto& file) {
  // Checked before the cast below: 9223372036854775807 still passes, one more throws. In
  // showOffer() such a throw fails the whole list, not just this file.
  if (file.size > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    throw std::invalid_argument("an offered file is larger than any file can be");
  }
  FileDto shared;
  shared.id = file.id;
  shared.fileName = file.fileName;
  shared.size = std::int64_t(file.size);
  shared.fileType = decodeFromMime(file.fileType);
  shared.preview = file.preview;
  // Metadata that is present stays present even when neither of its times can be read.
  if (file.metadata) {
    shared.metadata =
        FileMetadata{readTime(file.metadata->modified), readTime(file.metadata->accessed)};
  }
  return shared;
}

SessionStatus sessionStatusOf(const std::optional<sb::RTCStatus>& status) {
  if (!status) return SessionStatus::waiting;
  // The cases are positions in the status variant, so reordering its alternatives or inserting one
  // before the end changes this mapping without a compile error.
  switch (status->value.index()) {
    case 3:
      return SessionStatus::tooManyAttempts;
    case 4:
      return SessionStatus::declined;
    case 5:
      return SessionStatus::sending;
    case 6:
      return SessionStatus::finished;
    case 7:
      return SessionStatus::finishedWithErrors;
    default:  // sdpExchanged, connected, pinRequired
      return SessionStatus::waiting;
  }
}

Device toDevice(const sb::ClientInfo& client, const QString& signalingServer) {
  Device device;
  device.signalingId = client.id.toString(QUuid::WithoutBraces);
  device.ip = std::nullopt;
  device.version = client.version;
  device.port = -1;
  device.https = false;
  device.fingerprint = client.fingerprint;
  device.alias = client.alias;
  device.deviceModel = client.deviceModel;
  device.deviceType = sharedDeviceType(client.deviceType);
  device.download = false;
  device.discoveryMethods.insert(SignalingDiscovery{signalingServer});
  // Comes after the assignments because it works on the device as filled in so far.
  boundPeerTexts(device);
  return device;
}

// Changes a copy, so the connection, offer and controller carry over unchanged.
WebRTCReceiveState SetStatusAction::reduce(const WebRTCReceiveState& state) const {
  WebRTCReceiveState next = state;
  next.status = status;
  return next;
}

WebRTCReceiveService::WebRTCReceiveService(QString signalingServer, QStringList stunServers,
                                           sb::SkSignalingConnection connection,
                                           sb::WsServerSdpMessage offer,
                                           StoredSecurityContext securityContext,
                                           std::shared_ptr<OfferPresenter> presenter,
                                           QObject* parent)
    : Service(WebRTCReceiveState{.connection = std::move(connection), .offer = std::move(offer)},
              parent),
      signalingServer_(std::move(signalingServer)),
      stunServers_(std::move(stunServers)),
      securityContext_(std::move(securityContext)),
      presenter_(std::move(presenter)) {}

// The subscription ends first, so no status is dispatched into a service that is being torn down.
// There is no view model if the file list never arrived, and then there is no page to close.
WebRTCReceiveService::~WebRTCReceiveService() {
  statusSubscription_.cancel();
  if (viewModel_ && presenter_) presenter_->closeOffer(viewModel_.get());
}

QCoro::Task<void> WebRTCReceiveService::acceptOffer() {
  QPointer<WebRTCReceiveService> self(this);
  // Copied into locals because the service, and its state with it, may be gone while the call
  // below is waiting.
  const sb::SkSignalingConnection connection = state().connection;
  const sb::WsServerSdpMessage offer = state().offer;
  const QString privateKey = securityContext_.privateKey;
  const QStringList stunServers = stunServers_;
  sb::RtcReceiveController controller =
      co_await connection.acceptOffer(offer, privateKey, stunServers);
  if (!self) co_return;

  // The stream is held in a member so that it outlives this coroutine along with its subscription.
  statuses_ = controller.listenStatus();
  statusSubscription_ = statuses_->listen(
      [self](const sb::RTCStatus& status) {
        if (self) self->dispatch(SetStatusAction{status});
      },
      // An error item on the status stream changes nothing.
      [](const StreamError& error) {
        webRtcLogger().fine(QStringLiteral("Status of an offer: ") + error.message());
      });
  // Copied only after listening began, so a status delivered during listen() is kept and not
  // overwritten by an older state.
  WebRTCReceiveState next = state();
  next.controller = std::move(controller);
  setState(std::move(next));
  // The page needs the file list; the connection's next messages do not wait for it.
  static_cast<void>(showOffer());
}

QCoro::Task<void> WebRTCReceiveService::showOffer() {
  QPointer<WebRTCReceiveService> self(this);
  // Held locally so the controller stays usable across the wait, even if the service is destroyed
  // meanwhile.
  const std::optional<sb::RtcReceiveController> controller = state().controller;
  if (!controller) co_return;
  std::vector<FileDto> files;
  std::optional<QString> message;
  std::optional<QString> failure;
  try {
    const std::vector<sb::FileDto> offered = co_await controller->listenFiles();
    files.reserve(offered.size());
    for (const sb::FileDto& file : offered) files.push_back(toSharedFileDto(file));
    // A single "text/plain" file with the preview "hello" gives the message "hello"; two text
    // files give none and are shown as files.
    if (offered.size() == 1 && offered.front().fileType.startsWith(QLatin1String("text/"))) {
      message = offered.front().preview;
    }
  } catch (...) {
    // Only noted here: the log line needs state(), which may be read only once `self` is known to
    // be alive.
    failure = currentExceptionText();
  }
  if (!self) co_return;
  if (failure) {
    webRtcLogger().warning(QStringLiteral("The files of an offer from ") +
                               clippedForLog(state().offer.peer.alias) +
                               QStringLiteral(" could not be read"),
                           *failure);
    co_return;
  }
  // Both members must be set before buildViewModel(), which reads them. The first view model also
  // includes any status that arrived while the files were being listed.
  files_ = std::move(files);
  message_ = std::move(message);
  viewModel_ = std::make_shared<ReceivePageVmProvider>(buildViewModel());
  ReceivePageVmProvider* viewModel = viewModel_.get();
  // The callback ignores its argument because buildViewModel() reads the current state itself. It
  // captures a plain pointer, since a shared one would keep the view model alive for as long as
  // the callback exists.
  watch(viewModel, [self, viewModel](const WebRTCReceiveState&) {
    if (self) viewModel->setState(self->buildViewModel());
  });
  // The alias and the server go in through one two-argument arg() call, so a "%3" inside an alias
  // is not taken for a placeholder.
  webRtcLogger().info(QStringLiteral("Offer of %1 file(s) from %2 through %3")
                          .arg(files_.size())
                          .arg(clippedForLog(state().offer.peer.alias), signalingServer_));
  if (presenter_) presenter_->showOffer(viewModel_);
}

ReceivePageVm WebRTCReceiveService::buildViewModel() const {
  ReceivePageVm vm;
  vm.status = sessionStatusOf(state().status);
  vm.sender = toDevice(state().offer.peer, signalingServer_);
  vm.files = files_;
  vm.message = message_;
  vm.onAccept = [] {};
  vm.onDecline = [] {};
  vm.onClose = [] {};
  return vm;
}

}  // namespace bryndle
