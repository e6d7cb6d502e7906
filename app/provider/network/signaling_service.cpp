/*
 * Keeps one connection to each configured signalling server and turns its messages into actions.
 * Each connection is a coroutine that makes a key pair, connects, then takes messages from a
 * stream one at a time until the stream ends. Peer messages go to the nearby devices service, and
 * an offer becomes a receive service held in a bounded queue. The connection handles live in the
 * state, the streams in a map by server. The coroutines can outlive the service, so they check a
 * QPointer after a suspension before they touch it.
 */
#include "provider/network/signaling_service.h"

#include <stdexcept>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/traced_error.h"
#include "provider/network/nearby_devices_service.h"
#include "provider/network/offer_presenter.h"
#include "provider/network/webrtc_receive_service.h"
#include "provider/persistence_service.h"
#include "signalling_bridge/native_lib.h"

namespace bryndle {
namespace {

namespace sb = signalling_bridge;

// Built at the first call and kept until the program ends, so runConnection() may hold the
// reference across its suspensions.
const Logger& signalingLogger() {
  static const Logger logger{QString(logger_names::signaling)};
  return logger;
}

// The switch has no default, so a compiler can warn when an enumerator is added and not mapped. A
// value outside the enumerators ends as desktop.
sb::DeviceType bindingDeviceType(DeviceType type) {
  switch (type) {
    case DeviceType::mobile:
      return sb::DeviceType::mobile;
    case DeviceType::desktop:
      return sb::DeviceType::desktop;
    case DeviceType::web:
      return sb::DeviceType::web;
    case DeviceType::headless:
      return sb::DeviceType::headless;
    case DeviceType::server:
      return sb::DeviceType::server;
  }
  return sb::DeviceType::desktop;
}

// The kind of a message, for the log: its content may be long and is the peers' own.
QString kindOf(const sb::WsServerMessage& message) {
  // Each alternative of the variant must offer a kName, or this does not compile.
  return std::visit([](const auto& variant) { return QString::fromLatin1(variant.kName); },
                    message.value);
}

}  // namespace

QString defaultSignalingServer() { return QStringLiteral("wss://signal.bryndle.org/v1/ws"); }

QString defaultStunServer() { return QStringLiteral("stun:stun.bryndle.org:5349"); }

// The defaults stand in only for a setting that was never stored. A stored empty list stays empty,
// and setupSignalingConnection() then connects to nothing.
SignalingState initialSignalingState(const PersistenceService& persistence) {
  SignalingState state;
  state.signalingServers =
      persistence.getSignalingServers().value_or(QStringList{defaultSignalingServer()});
  state.stunServers = persistence.getStunServers().value_or(QStringList{defaultStunServer()});
  return state;
}

// Works on a copy and leaves the given state as it was; a newer handle for the same server takes
// the place of the older one.
SignalingState SetConnectionAction::reduce(const SignalingState& state) const {
  SignalingState next = state;
  next.connections.insertOrAssign(server, connection);
  return next;
}

SignalingState RemoveConnectionAction::reduce(const SignalingState& state) const {
  SignalingState next = state;
  next.connections.erase(server);
  return next;
}

// Only stores what it is given; no connection is made before setupSignalingConnection().
SignalingService::SignalingService(std::shared_ptr<sb::NativeLib> nativeLib, SignalingState initial,
                                   SignalingSources sources,
                                   QPointer<NearbyDevicesService> nearbyDevices,
                                   std::shared_ptr<OfferPresenter> offerPresenter, QObject* parent)
    : Service(std::move(initial), parent),
      nativeLib_(std::move(nativeLib)),
      sources_(std::move(sources)),
      nearbyDevices_(std::move(nearbyDevices)),
      offerPresenter_(std::move(offerPresenter)) {}

SignalingService::~SignalingService() {
  // Each loop sees the end of its stream after this service is gone and stops there.
  auto streams = std::exchange(streams_, {});
  for (auto& [server, stream] : streams) stream.cancel();
  offers_.clear();
}

void SignalingService::setupSignalingConnection() {
  // The flag is not reset when connections end, so a second call does nothing even then.
  if (setUp_) return;
  setUp_ = true;
  QStringList started;
  for (const QString& server : state().signalingServers) {
    // One connection per server: a URL listed twice would only double every report.
    if (started.contains(server)) continue;
    // URLs are compared as exact text: the list A, A, B starts two connections.
    started << server;
    // Runs until the connection ends; its failure is its own log line.
    static_cast<void>(runConnection(server));
  }
}

// Does nothing for a server whose stream runConnection() has not stored yet or has already
// removed. Otherwise the cancelled stream ends the loop there, and that loop takes the connection
// out of the state.
void SignalingService::closeConnection(const QString& server) {
  const auto found = streams_.find(server);
  if (found == streams_.end()) return;
  // The copy is needed because erase() destroys the one in the map, and cancel() comes after it.
  Stream<sb::WsServerMessage> stream = found->second;
  streams_.erase(found);
  stream.cancel();
}

QCoro::Task<void> SignalingService::runConnection(QString server) {
  QPointer<SignalingService> self(this);
  const Logger& logger = signalingLogger();
  // A reference of the coroutine's own keeps the library alive while the key pair is made, even if
  // the service goes meanwhile.
  std::shared_ptr<sb::NativeLib> nativeLib = nativeLib_;
  if (!nativeLib) co_return;
  // The sources belong to the service, so they are read before the first suspension, while it
  // surely exists.
  const QString alias = sources_.alias ? sources_.alias() : QString();
  const DeviceInfoResult deviceInfo =
      sources_.deviceInfo ? sources_.deviceInfo() : DeviceInfoResult{};
  logger.info(QStringLiteral("Connecting to the signalling server ") + server);

  std::optional<QString> failure;
  Stream<sb::WsServerMessage> stream;
  // Shared between this coroutine and the callback below, which fills it once the server is
  // connected. Whether it is filled tells a refused connection from a single bad message later,
  // and offers need the handle in it.
  auto connection = std::make_shared<std::optional<sb::SkSignalingConnection>>();
  try {
    // A key pair of this connection's own; its private key goes to the library only.
    const sb::KeyPair keyPair = co_await nativeLib->generateKeyPair();
    if (!self) co_return;
    sb::ProposingClientInfo info;
    info.alias = alias;
    info.deviceModel = deviceInfo.deviceModel;
    info.deviceType = bindingDeviceType(deviceInfo.deviceType);
    stream = nativeLib->connect(
        server, info, keyPair.privateKey,
        [self, server, connection](sb::SkSignalingConnection handle) -> QCoro::Task<void> {
          *connection = handle;
          if (self) {
            signalingLogger().info(QStringLiteral("Connected to the signalling server ") + server);
            self->dispatch(SetConnectionAction{server, std::move(handle)});
          }
          co_return;
        });
  } catch (...) {
    failure = currentExceptionText();
  }
  // The binding is not kept alive by a connection that outlives this service.
  nativeLib.reset();
  if (failure) {
    logger.warning(QStringLiteral("Could not connect to the signalling server ") + server,
                   *failure);
    throw std::runtime_error(failure->toStdString());
  }
  if (!self) co_return;
  // From here on closeConnection() and the destructor can reach this loop through the map.
  streams_.insert_or_assign(server, stream);

  for (;;) {
    std::optional<sb::WsServerMessage> message;
    std::optional<QString> broken;
    try {
      // An empty result means the stream has ended. A StreamError does not by itself end the loop;
      // that depends on whether the connection had been reported.
      message = co_await stream.next();
    } catch (const StreamError& error) {
      broken = error.message();
    }
    if (!self) co_return;
    if (broken && !connection->has_value()) {
      // The library refused the connection before it existed: nothing to remove.
      failure = *broken;
      break;
    }
    if (broken) {
      logger.warning(QStringLiteral("Skipped a message of the signalling server ") + server,
                     *broken);
      continue;
    }
    if (!message) break;
    logger.fine(server + QStringLiteral(": ") + kindOf(*message));
    std::optional<QString> handlingFailure;
    try {
      // Awaited, so messages of one server are handled in the order they came. What it throws
      // costs only that message, and the loop goes on.
      co_await self->handleMessage(server, std::move(*message), connection);
    } catch (...) {
      handlingFailure = currentExceptionText();
    }
    if (!self) co_return;
    if (handlingFailure) {
      logger.warning(QStringLiteral("Skipped a message of the signalling server ") + server,
                     *handlingFailure);
    }
  }

  // After closeConnection() the entry is already gone, hence the lookup.
  if (const auto found = streams_.find(server); found != streams_.end()) streams_.erase(found);
  // A failure here can only be a refusal before the connection was reported. It leaves without
  // RemoveConnectionAction, as none was set.
  if (failure) {
    logger.warning(QStringLiteral("Could not connect to the signalling server ") + server,
                   *failure);
    throw std::runtime_error(failure->toStdString());
  }
  dispatch(RemoveConnectionAction{server});
  logger.info(QStringLiteral("The connection to the signalling server %1 ended").arg(server));
}

// Peers that are present, join or change all take the same path and are registered; one that left
// is unregistered. After the await on an offer no member is touched, because the service may be
// gone by then.
QCoro::Task<void> SignalingService::handleMessage(
    QString server, sb::WsServerMessage message,
    std::shared_ptr<std::optional<sb::SkSignalingConnection>> connection) {
  auto registerPeer = [this, &server](const sb::ClientInfo& client) {
    if (nearbyDevices_)
      nearbyDevices_->dispatch(RegisterSignalingDeviceAction{toDevice(client, server)});
  };
  if (auto* hello = std::get_if<sb::WsServerMessage::hello>(&message.value)) {
    for (const sb::ClientInfo& peer : hello->peers) registerPeer(peer);
  } else if (auto* join = std::get_if<sb::WsServerMessage::join>(&message.value)) {
    registerPeer(join->peer);
  } else if (auto* update = std::get_if<sb::WsServerMessage::update>(&message.value)) {
    registerPeer(update->peer);
  } else if (auto* left = std::get_if<sb::WsServerMessage::left>(&message.value)) {
    if (nearbyDevices_) {
      nearbyDevices_->dispatch(
          UnregisterSignalingDeviceAction{left->peerId.toString(QUuid::WithoutBraces), server});
    }
  } else if (auto* offer = std::get_if<sb::WsServerMessage::offer>(&message.value)) {
    // The throw ends in the loop of runConnection(), which logs it and skips the offer.
    if (!connection->has_value()) {
      throw std::runtime_error("an offer arrived before the connection was reported");
    }
    co_await receiveOffer(server, std::move(offer->field0), **connection);
  }
  // An answer or an error of the server needs nothing here.
}

// Puts the new receive service into the queue before accepting, so the queue owns it while the
// library works. A failure takes it out again and is passed on to runConnection() for the log.
QCoro::Task<void> SignalingService::receiveOffer(QString server, sb::WsServerSdpMessage offer,
                                                 sb::SkSignalingConnection connection) {
  QPointer<SignalingService> self(this);
  const StoredSecurityContext securityContext =
      sources_.securityContext ? sources_.securityContext() : StoredSecurityContext{};
  auto service =
      std::make_unique<WebRTCReceiveService>(server, state().stunServers, std::move(connection),
                                             std::move(offer), securityContext, offerPresenter_);
  // The queue may drop the service during the await below, when newer offers push it out; this
  // pointer then turns null.
  QPointer<WebRTCReceiveService> receive(service.get());
  // Bounded: a server that floods offers drops the oldest ones, with their pages.
  offers_.push_back(std::move(service));
  while (offers_.size() > kMaxOffers) offers_.pop_front();
  std::optional<QString> failure;
  try {
    // Later messages of this server wait until the library has answered.
    co_await receive->acceptOffer();
  } catch (...) {
    failure = currentExceptionText();
  }
  if (!failure) co_return;
  // An offer the library refused has nothing to show.
  if (self && receive) {
    // Searched by address, since other offers may have come or gone during the await and moved its
    // position.
    std::erase_if(self->offers_, [&](const auto& kept) { return kept.get() == receive.data(); });
  }
  throw std::runtime_error(
      QStringLiteral("The offer could not be accepted: %1").arg(*failure).toStdString());
}

}  // namespace bryndle
