#include "common/http/client_connection.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/http/client_tls_context.h"

namespace bryndle {
namespace {

constexpr int kMostUnsentBytes = 128 * 1024;

// Through a copy: a handler may set other handlers, or none.
void notifyOwner(const std::function<void()>& handler) {
  if (!handler) return;
  const std::function<void()> call = handler;
  call();
}

}  // namespace

ClientConnection::ClientConnection(std::shared_ptr<const ClientTlsContext> tls, QObject* parent)
    : QObject(parent), tls_(std::move(tls)) {}

ClientConnection::~ClientConnection() {
  if (core_.descriptor() >= 0) closeSocket(/*reset=*/true);
}

void ClientConnection::connectToHost(const QString& host, quint16 port) {
  port_ = port;
  QHostAddress address;
  if (address.setAddress(host)) {
    addresses_ = {address};
    connectToNextAddress();
    return;
  }
  // Peers are addressed by their IP address; a name is looked up first.
  state_ = State::resolving;
  QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
    if (state_ != State::resolving) return;
    addresses_ = info.addresses();
    if (addresses_.isEmpty()) {
      failConnecting(HttpFailureKind::connection, QStringLiteral("Host not found"));
      return;
    }
    connectToNextAddress();
  });
}

void ClientConnection::connectToNextAddress() {
  int lastError = EHOSTUNREACH;
  while (!addresses_.isEmpty()) {
    const QHostAddress address = addresses_.takeFirst();
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
      auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
      ipv4->sin_family = AF_INET;
      ipv4->sin_port = htons(port_);
      ipv4->sin_addr.s_addr = htonl(address.toIPv4Address());
      length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
      auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
      ipv6->sin6_family = AF_INET6;
      ipv6->sin6_port = htons(port_);
      const Q_IPV6ADDR bytes = address.toIPv6Address();
      std::memcpy(&ipv6->sin6_addr, &bytes, sizeof bytes);
      if (!address.scopeId().isEmpty()) {
        bool numeric = false;
        const uint index = address.scopeId().toUInt(&numeric);
        ipv6->sin6_scope_id =
            numeric
                ? index
                : static_cast<uint>(QNetworkInterface::interfaceIndexFromName(address.scopeId()));
      }
      length = sizeof(sockaddr_in6);
    } else {
      continue;
    }
    const int descriptor =
        ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0) {
      lastError = errno;
      continue;
    }
    // Each write is a TLS record or a whole request head: none waits for the peer's
    // acknowledgement of the one before.
    const int on = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Little waits in the kernel unsent: bytes queued behind a closed window go out when the
    // peer's acknowledgement comes, on the peer's processor if it runs on this machine, and
    // slow the very reader that holds us up. Written when the window opens, they go out on ours.
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kMostUnsentBytes,
                 sizeof kMostUnsentBytes);
    int result = 0;
    do {
      result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&storage), length);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && errno != EINPROGRESS) {
      lastError = errno;
      ::close(descriptor);
      continue;
    }
    core_.adopt(descriptor);
    core_.watch(
        this, [this] { onSocketReadable(); }, [this] { onSocketWritable(); });
    state_ = State::connecting;
    updateNotifiers();
    return;
  }
  failConnecting(HttpFailureKind::connection, socketErrorText(lastError));
}

void ClientConnection::continueConnecting() {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(core_.descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
  if (error == EINPROGRESS || error == EALREADY) return;
  if (error != 0) {
    closeSocket(/*reset=*/false);
    if (!addresses_.isEmpty()) {
      connectToNextAddress();
    } else {
      failConnecting(HttpFailureKind::connection, socketErrorText(error));
    }
    return;
  }
  if (!tls_) {
    state_ = State::open;
    updateNotifiers();
    notifyOwner(handlers_.ready);
    return;
  }
  if (!tls_->keyMatches()) {
    failConnecting(HttpFailureKind::tls, QStringLiteral("Private key does not certify public key"));
    return;
  }
  if (!core_.startSession(tls_->handle(), /*server=*/false)) {
    failConnecting(HttpFailureKind::tls, QStringLiteral("The TLS session cannot be set up"));
    return;
  }
  state_ = State::handshaking;
  continueHandshake();
}

void ClientConnection::continueHandshake() {
  switch (core_.continueHandshake()) {
    case TlsSocketCore::Step::moved:
      state_ = State::open;
      updateNotifiers();
      notifyOwner(handlers_.ready);
      return;
    case TlsSocketCore::Step::wantsRead:
    case TlsSocketCore::Step::wantsWrite:
      updateNotifiers();
      return;
    case TlsSocketCore::Step::ended:
      // The peer hung up during the handshake: for the caller as any closed connection.
      peerClosed_ = true;
      failConnecting(HttpFailureKind::connection,
                     QStringLiteral("The remote host closed the connection"));
      return;
    case TlsSocketCore::Step::failed:
      failConnecting(HttpFailureKind::tls, core_.faultText());
      return;
  }
}

void ClientConnection::failConnecting(HttpFailureKind kind, const QString& text) {
  closeSocket(/*reset=*/true);
  failureKind_ = kind;
  errorString_ = text;
  notifyOwner(handlers_.failed);
}

void ClientConnection::onSocketReadable() {
  switch (state_) {
    case State::handshaking:
      continueHandshake();
      return;
    case State::open:
      notifyOwner(handlers_.readable);
      if (state_ == State::open && core_.takeWriteWantsRead()) notifyOwner(handlers_.writable);
      return;
    default:
      return;
  }
}

void ClientConnection::onSocketWritable() {
  switch (state_) {
    case State::connecting:
      continueConnecting();
      return;
    case State::handshaking:
      continueHandshake();
      return;
    case State::open: {
      const bool reader = core_.takeReadWantsWrite();
      const bool writer = std::exchange(writeBlocked_, false);
      updateNotifiers();
      if (reader) notifyOwner(handlers_.readable);
      if (writer && state_ == State::open) notifyOwner(handlers_.writable);
      return;
    }
    default:
      return;
  }
}

void ClientConnection::updateNotifiers() {
  switch (state_) {
    case State::connecting:
      core_.setNotifiers(false, true);
      return;
    case State::handshaking:
      core_.setNotifiers(true, core_.readWantsWrite());
      return;
    case State::open:
      // Whatever arrives is read at once (an answer, the peer's close, TLS's own messages),
      // except after the peer's end of the stream, which would be reported again and again.
      core_.setNotifiers(!core_.peerEnded(), writeBlocked_ || core_.readWantsWrite());
      return;
    default:
      core_.setNotifiers(false, false);
      return;
  }
}

QByteArray ClientConnection::peerCertificateDer() const { return core_.peerCertificateDer(); }

qint64 ClientConnection::write(const char* data, qint64 size) {
  if (state_ != State::open) return kClosed;
  if (size <= 0) return 0;
  qint64 sent = 0;
  switch (core_.write(data, size, sent)) {
    case TlsSocketCore::Step::moved:
      return sent;
    case TlsSocketCore::Step::wantsRead:
      // The read notifier is always on: what the session waits for is reported to the writer
      // too.
      return 0;
    case TlsSocketCore::Step::wantsWrite:
      writeBlocked_ = true;
      updateNotifiers();
      return 0;
    case TlsSocketCore::Step::ended:
      // A write to a peer that hung up leaves readable what it sent before: its answer.
      peerClosed_ = true;
      updateNotifiers();
      return kClosed;
    case TlsSocketCore::Step::failed:
      break;
  }
  takeFault(/*writing=*/true);
  updateNotifiers();
  return kFailed;
}

void ClientConnection::acknowledgeAtOnce() {
  // A peer that holds its answer back until what it sent before is acknowledged (Nagle's
  // rule: TLS session tickets, then the answer) would otherwise wait for our delayed
  // acknowledgement, 40 ms and more per request.
  const int on = 1;
  ::setsockopt(core_.descriptor(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void ClientConnection::notifyWhenWritable() {
  if (state_ != State::open) return;
  writeBlocked_ = true;
  updateNotifiers();
}

qint64 ClientConnection::read(char* data, qint64 size) {
  if (state_ != State::open) return kClosed;
  if (size <= 0) return 0;
  if (core_.hasSession() ? core_.sessionBroken() : core_.peerEnded()) return kClosed;
  qint64 got = 0;
  switch (core_.read(data, size, got)) {
    case TlsSocketCore::Step::moved:
      return got;
    case TlsSocketCore::Step::wantsRead:
      acknowledgeAtOnce();
      return 0;
    case TlsSocketCore::Step::wantsWrite:
      updateNotifiers();
      return 0;
    case TlsSocketCore::Step::ended:
      peerClosed_ = true;
      updateNotifiers();
      return kClosed;
    case TlsSocketCore::Step::failed:
      break;
  }
  takeFault(/*writing=*/false);
  updateNotifiers();
  return kFailed;
}

void ClientConnection::takeFault(bool writing) {
  if (core_.faultIsTls()) {
    failureKind_ = HttpFailureKind::tls;
    errorString_ = (writing ? QStringLiteral("Error while writing: %1")
                            : QStringLiteral("Error while reading: %1"))
                       .arg(core_.faultText());
  } else {
    failureKind_ = HttpFailureKind::connection;
    errorString_ = core_.faultText();
  }
}

bool ClientConnection::isIdle() { return state_ == State::open && core_.isQuiet(); }

void ClientConnection::closeCleanly() {
  if (core_.descriptor() < 0) return;
  if (state_ == State::open) core_.sayGoodbye();
  closeSocket(/*reset=*/false);
}

void ClientConnection::abort() {
  if (core_.descriptor() >= 0) closeSocket(/*reset=*/true);
}

void ClientConnection::closeSocket(bool reset) {
  core_.close(reset);
  writeBlocked_ = false;
  state_ = State::closed;
}

}  // namespace bryndle
