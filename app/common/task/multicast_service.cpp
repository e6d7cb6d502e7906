/*
 * Makes this device and its peers known to each other over UDP multicast. A listening coroutine
 * binds one socket per network interface, announces this device, then waits for a restart, closes
 * the sockets and binds again with the worker's current state. Incoming datagrams are filtered,
 * parsed and added to the output stream; an announcement is also answered, over HTTP first and by
 * datagram when that fails. The init step starts the listener and forwards its devices, and the
 * handler serves later requests to announce or to restart. Coroutines that outlast a wait hold a
 * QPointer and test it before touching the service again.
 */
#include "common/task/multicast_service.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <exception>
#include <utility>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "common/api_route.h"
#include "common/http/http_failure.h"
#include "common/isolate/isolate_error.h"
#include "common/model/dto/multicast_dto.h"
#include "common/task/http_target_discovery.h"
#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "common/util/sleep_async.h"
#include "core/record_json.h"

namespace bryndle {
namespace {

const Logger& multicastLogger() {
  static const Logger logger{QString(logger_names::multicast)};
  return logger;
}

QString addressList(const NetworkInterface& networkInterface) {
  return QLatin1Char('[') + networkInterface.addresses.join(QStringLiteral(", ")) +
         QLatin1Char(']');
}

QString describe(const Device& device) {
  return clippedForLog(device.alias) + QStringLiteral(" (") + device.ip.value_or(QString()) +
         QStringLiteral(", model: ") +
         clippedForLog(device.deviceModel.value_or(QStringLiteral("null"))) + QLatin1Char(')');
}

// Without this, Linux hands a socket bound to the wildcard address the group's datagrams of
// every interface that any socket joined, and one datagram would be reported once per socket.
bool receiveOnlyJoinedInterface(QUdpSocket& socket) {
#ifdef Q_OS_LINUX
  const int off = 0;
  // Needs the native descriptor, which exists only once the socket is bound; getSockets therefore
  // binds first and calls this afterwards.
  return ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_IP, IP_MULTICAST_ALL,
                      &off, sizeof(off)) == 0;
#else
  Q_UNUSED(socket);
  return true;
#endif
}

}  // namespace

// One round of listening: the sockets and a copy of the state they were bound with. Datagrams are
// judged by that copy, so a change of group, port or identity counts only after a restart.
struct MulticastService::Binding {
  SyncState state;
  std::vector<SocketResult> sockets;
};

MulticastService::MulticastService(IsolateContainer& container)
    : MulticastService(container, std::make_shared<SystemNetworkInterfaceLister>()) {}

// The clock is copied into droppedDatagrams_ and then moved into heardRate_, so the class must
// declare the two members in this order.
MulticastService::MulticastService(IsolateContainer& container,
                                   std::shared_ptr<const NetworkInterfaceLister> interfaces,
                                   LogThrottle::Clock clock)
    : container_(container),
      interfaces_(std::move(interfaces)),
      droppedDatagrams_(kDroppedReportIntervalMs, clock),
      heardRate_(kHeardPerSecond, kHeardBurst, std::move(clock)) {}

MulticastService::~MulticastService() {
  // What was dropped since the last report is not lost at the end either.
  logOverRate();
}

// Opens one socket for each interface that passes the two lists. An interface that fails is logged
// and left out, so the result can be shorter than the list of interfaces, or empty. Without a port
// the system picks a free one, which is enough for sockets that only send.
std::vector<MulticastService::SocketResult> MulticastService::getSockets(
    const std::optional<QStringList>& networkBlacklist, const QString& multicastGroup,
    const std::optional<QStringList>& networkWhitelist, std::optional<int> port) const {
  std::vector<SocketResult> result;
  const QHostAddress group(multicastGroup);
  for (const NetworkInterface& networkInterface :
       getNetworkInterfaces(*interfaces_, networkBlacklist, networkWhitelist)) {
    auto socket = std::make_unique<QUdpSocket>();
    // Takes the text of the first step that fails; the chain stops there, and an empty text means
    // that the socket is ready.
    QString failure;
    const QNetworkInterface system = QNetworkInterface::interfaceFromName(networkInterface.name);
    // Address reuse lets one socket per interface share the port; port reuse is not asked for.
    if (!socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port.value_or(0)),
                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
      failure = socket->errorString();
    } else if (!system.isValid()) {
      failure = QStringLiteral("No interface named ") + networkInterface.name;
    } else if (group.isNull() || !group.isMulticast()) {
      failure = QStringLiteral("Not a multicast group: ") + multicastGroup;
    } else if (!receiveOnlyJoinedInterface(*socket)) {
      failure = QStringLiteral("Cannot limit the socket to its interface");
    } else if (!socket->joinMulticastGroup(group, system)) {
      failure = socket->errorString();
    }
    if (!failure.isEmpty()) {
      multicastLogger().warning(QStringLiteral("Could not bind UDP multicast port (ip: ") +
                                    addressList(networkInterface) + QStringLiteral(", group: ") +
                                    multicastGroup + QStringLiteral(", port: ") +
                                    (port ? QString::number(*port) : QStringLiteral("null")) +
                                    QLatin1Char(')'),
                                failure);
      socket->close();
      continue;
    }
    // Sets the interface for outgoing datagrams; joining the group governs only what is received.
    // Without this the system would choose the route, and several sockets could send through the
    // same interface.
    socket->setMulticastInterface(system);
    // One hop: routers do not pass the datagram on, so it stays in the local network.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    result.push_back(SocketResult{std::move(socket), networkInterface});
  }
  return result;
}

RegisterDto MulticastService::getRegisterDto() const {
  // Read afresh on each call, so a new alias or port shows up in the next message.
  const SyncState& state = container_.syncState();
  return RegisterDto{
      .alias = state.alias,
      .version = QStringLiteral("2.1"),
      .deviceModel = state.deviceInfo.deviceModel,
      .deviceType = state.deviceInfo.deviceType,
      .fingerprint = state.securityContext.certificateHash,
      .port = state.port,
      .protocol = state.protocol,
      .download = state.download,
  };
}

// Both flags carry the same value, as peers may look at either name, and readPending accepts
// either. True asks the others to answer; false marks an answer, which must not be answered in
// turn or two devices would go on replying to each other.
QByteArray MulticastService::getMulticastDto(bool announcement) const {
  const RegisterDto self = getRegisterDto();
  const MulticastDto dto{
      .alias = self.alias,
      .version = self.version,
      .deviceModel = self.deviceModel,
      .deviceType = self.deviceType,
      .fingerprint = self.fingerprint,
      .port = self.port,
      .protocol = self.protocol,
      .download = self.download,
      .announcement = announcement,
      .announce = announcement,
  };
  return QByteArray::fromStdString(toJson(dto).dump());
}

void MulticastService::sendToGroup(std::vector<SocketResult>& sockets,
                                   const QByteArray& datagram) const {
  const SyncState& state = container_.syncState();
  const QHostAddress group(state.multicastGroup);
  for (auto& entry : sockets) {
    // The port here is the one the peers listen on, not the socket's own. A failed send is logged
    // and the remaining interfaces still get the datagram.
    if (entry.socket->writeDatagram(datagram, group, static_cast<quint16>(state.port)) < 0) {
      multicastLogger().warning(QStringLiteral("Could not send multicast message"),
                                entry.socket->errorString());
    }
  }
}

Stream<Device> MulticastService::startListener() {
  StreamController<Device> output;
  // The flag is never cleared, so there is one listener for the life of the service; a second
  // caller gets a stream that is already closed.
  if (listening_) {
    multicastLogger().info(QStringLiteral("Already listening to multicast"));
    output.close();
    return output.stream();
  }
  listening_ = true;
  // A QCoro task runs at once up to its first wait, so the sockets are bound and restart_ is set
  // before the stream is returned.
  listen(QPointer<MulticastService>(this), output);
  return output.stream();
}

// Static, with a guarded pointer in place of `this`, because the service may be destroyed while
// the coroutine waits.
QCoro::Task<void> MulticastService::listen(QPointer<MulticastService> self,
                                           StreamController<Device> output) {
  while (self) {
    auto binding = std::make_shared<Binding>();
    binding->state = self->container_.syncState();
    const SyncState& state = binding->state;
    binding->sockets = self->getSockets(state.networkBlacklist, state.multicastGroup,
                                        state.networkWhitelist, state.port);
    for (auto& entry : binding->sockets) {
      QUdpSocket* socket = entry.socket.get();
      // The binding owns the socket, so the connection ends with the binding.
      QObject::connect(socket, &QUdpSocket::readyRead, socket,
                       [self, socket, weak = std::weak_ptr<Binding>(binding), output] {
                         // A shared pointer in this capture would form a ring: the binding owns
                         // the socket, the socket its connection, and the connection the binding.
                         // The local copy keeps the binding alive while the datagrams are read.
                         const auto current = weak.lock();
                         if (self && current) self->readPending(socket, current, output);
                       });
      multicastLogger().info(QStringLiteral("Bind UDP multicast port (ip: ") +
                             addressList(entry.networkInterface) + QStringLiteral(", group: ") +
                             state.multicastGroup + QStringLiteral(", port: ") +
                             QString::number(state.port) + QLatin1Char(')'));
    }
    // Sent once the sockets are bound, so that answers by datagram find a listener. It is not
    // awaited: its waves go out while this coroutine already waits for a restart.
    self->sendAnnouncement();

    // Each binding gets a new channel, as a channel can be resolved only once. restartListener
    // resolves it through restart_.
    AnswerChannel<bool> restart;
    self->restart_ = restart;
    co_await restart.wait();
    // Closed before the pause, so that the port is free when the next round binds it.
    for (auto& entry : binding->sockets) entry.socket->close();
    // `state` refers into the binding and must not be used beyond this point.
    binding.reset();
    if (!self) co_return;
    co_await sleepAsync(kRebindPauseMs);
  }
}

// Handles a limited number of datagrams per call, so that a flood cannot keep the worker's event
// loop from its other work; the rest stays queued in the socket.
void MulticastService::readPending(QUdpSocket* socket, const std::shared_ptr<Binding>& binding,
                                   StreamController<Device> output) {
  const SyncState& state = binding->state;
  const QHostAddress group(state.multicastGroup);
  for (int read = 0; read < kDatagramsPerRead && socket->hasPendingDatagrams(); ++read) {
    // Taken before the read, because receiveDatagram cuts the data at the limit and the true
    // length would be lost.
    const qint64 size = socket->pendingDatagramSize();
    const QNetworkDatagram datagram = socket->receiveDatagram(kMaxDatagramBytes);
    if (!datagram.isValid()) return;
    // A datagram sent straight to the port, not to the group, is not an announcement.
    const QHostAddress destination = datagram.destinationAddress();
    if (!destination.isNull() && destination != group) continue;
    try {
      if (size > kMaxDatagramBytes) {
        // Thrown only to share the throttled report below with datagrams that do not parse.
        throw std::length_error("datagram of " + std::to_string(size) + " bytes");
      }
      const auto dto = deserialize<MulticastDto>(datagram.data().toStdString());
      // Multicast loops back to the sender's own host, so this device hears itself. The test comes
      // before the rate limit, so that its own datagrams use up none of the allowance.
      if (dto.fingerprint == state.securityContext.certificateHash) continue;
      if (!heardRate_.take()) {
        dropOverRate();
        continue;
      }
      QHostAddress sender = datagram.senderAddress();
      bool mapped = false;
      const quint32 ipv4 = sender.toIPv4Address(&mapped);
      if (mapped) sender = QHostAddress(ipv4);
      const Device device =
          toDevice(dto, sender.toString(), state.port, state.protocol == ProtocolType::https);
      // Reported before the question of an answer arises, so a device is listed even if the server
      // is off or too many answers are under way.
      output.add(device);
      if ((dto.announcement.value_or(false) || dto.announce.value_or(false)) &&
          state.serverRunning) {
        if (answersInFlight_ >= kMaxAnswersInFlight) {
          multicastLogger().fine(QStringLiteral("Too many answers in flight, not answering ") +
                                 describe(device));
          continue;
        }
        // Not awaited, so a slow peer does not hold up the datagrams behind it.
        answerAnnouncement(device);
      }
    } catch (const std::exception& error) {
      // Empty while reports are being held back; otherwise the number suppressed since the last
      // one, which is added to the text when it is above zero.
      if (const std::optional<qint64> heldBack = droppedDatagrams_.pass()) {
        QString text = QStringLiteral("Could not parse multicast message");
        if (*heldBack > 0)
          text += QStringLiteral(" (%1 more since the last report)").arg(*heldBack);
        multicastLogger().warning(text, clippedForLog(QString::fromUtf8(error.what())));
      }
    }
  }
}

// Logs and resets the count, and tells whether there was anything to log; reportOverRate uses that
// to decide if its timer goes on.
bool MulticastService::logOverRate() {
  if (overRate_ == 0) return false;
  multicastLogger().warning(
      QStringLiteral("Dropped %1 devices heard over the rate of %2 per second")
          .arg(std::exchange(overRate_, 0))
          .arg(kHeardPerSecond));
  return true;
}

// The first drop is reported at once, then the count once per interval while drops go on.
void MulticastService::dropOverRate() {
  ++overRate_;
  // A timer is already running and will report this drop with the others.
  if (overRateReportDue_) return;
  reportOverRate();
}

// Runs for the first drop and then from its own timer. If 40 more drops follow the first, the log
// shows 1 at once and 40 after the interval; an interval without drops logs nothing and ends the
// chain, so the next drop is again reported at once.
void MulticastService::reportOverRate() {
  overRateReportDue_ = false;
  if (!logOverRate()) return;
  overRateReportDue_ = true;
  // With `this` as context the timer does not fire once the service is destroyed.
  QTimer::singleShot(kDroppedReportIntervalMs, this, [this] { reportOverRate(); });
}

QCoro::Task<void> MulticastService::answerAnnouncement(Device device) {
  QPointer<MulticastService> self(this);
  // Counted before the first wait, so that readPending sees this answer when it checks the limit
  // for the next datagram.
  ++answersInFlight_;
  bool answered = false;
  try {
    const QUrl url(target(ApiRoute::register_, device));
    auto client = container_.get<DiscoveryHttpClients>().discovery();
    const auto body = toJson(getRegisterDto());
    std::optional<QString> expected;
    // The fingerprint from the announcement is handed to the client as the expected one; an empty
    // one is passed as absent.
    if (!device.fingerprint.isEmpty()) expected = device.fingerprint;
    co_await client->post(url, body, expected);
    answered = true;
  } catch (const std::exception&) {
    // Any failure (refused, time-out, TLS, error status) falls back to a datagram below.
  }
  // The request can outlast the service, so no member, not even the counter, may be touched before
  // this test.
  if (!self) co_return;
  --answersInFlight_;
  if (answered) {
    multicastLogger().info(QStringLiteral("Respond to announcement of ") + describe(device) +
                           QStringLiteral(" via TCP"));
    co_return;
  }
  // The state as it is now, not as it was when the request began, and fresh sockets on free ports.
  // The datagram reaches the whole group, not only the device that announced itself.
  const SyncState& state = container_.syncState();
  auto sockets = getSockets(state.networkBlacklist, state.multicastGroup, state.networkWhitelist,
                            std::nullopt);
  const QByteArray datagram = getMulticastDto(false);
  sendToGroup(sockets, datagram);
  for (auto& entry : sockets) entry.socket->close();
  multicastLogger().info(QStringLiteral("Respond to announcement of ") + describe(device) +
                         QStringLiteral(" with UDP because TCP failed"));
}

QCoro::Task<void> MulticastService::sendAnnouncement() {
  QPointer<MulticastService> self(this);
  // Used only before the first wait. The interfaces are chosen once here, and the same sockets
  // serve all three waves.
  const SyncState& state = container_.syncState();
  auto sockets = getSockets(state.networkBlacklist, state.multicastGroup, state.networkWhitelist,
                            std::nullopt);
  // Each delay counts from the wave before, so the waves leave about 100, 600 and 2600 ms after
  // the call. UDP does not repeat lost datagrams, and later waves give a peer that missed one
  // another chance.
  for (const int delay : {100, 500, 2000}) {
    co_await sleepAsync(delay);
    if (!self) co_return;
    multicastLogger().info(QStringLiteral("Announce via UDP"));
    // Built as each wave leaves: a rename or a new port since the first wave (a restart of
    // the server) must not go out under the old alias or point peers at the old port.
    self->sendToGroup(sockets, self->getMulticastDto(true));
  }
  for (auto& entry : sockets) entry.socket->close();
}

// Only wakes the listener, which then reads the worker's state again, so new settings must be in
// place before the call. From the first call until the next round has bound its sockets, a further
// call throws.
void MulticastService::restartListener() {
  if (!restart_ || !restart_->resolve(true)) {
    throw IsolateError(
        QStringLiteral("The multicast listener is not bound: a restart is under way"));
  }
}

// Posts no results: devices reach the main side through the port given to the init step. An
// announcement is awaited to its last wave, whereas a restart returns before the sockets are bound
// again.
IsolateTaskHandler<MulticastDiscoveryResult, MulticastDiscoveryMessage>
multicastDiscoveryHandler() {
  return [](IsolateContainer& container, MulticastDiscoveryMessage task,
            SendPort<MulticastDiscoveryResult>) -> QCoro::Task<void> {
    auto& service = container.get<MulticastService>();
    if (std::holds_alternative<MulticastAnnouncementTask>(task)) {
      co_await service.sendAnnouncement();
    } else {
      service.restartListener();
    }
  };
}

// Devices are posted as they are, without a task id, since they belong to no single request.
IsolateInitStep<MulticastDiscoveryResult> multicastDiscoveryInit() {
  return [](IsolateContainer& container,
            SendPort<MulticastDiscoveryResult> send) -> QCoro::Task<void> {
    // The listener runs for the worker's life; the step ends as soon as it has started.
    container.get<MulticastService>().startListener().listen(
        [send](const Device& device) { send.send(device); });
    co_return;
  };
}

}  // namespace bryndle
