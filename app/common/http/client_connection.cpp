#include "common/http/client_connection.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QSocketNotifier>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "common/http/client_tls_context.h"
#include "common/http/socket_bio.h"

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

void ClientConnection::SessionFree::operator()(SSL* session) const { SSL_free(session); }

ClientConnection::ClientConnection(std::shared_ptr<const ClientTlsContext> tls, QObject* parent)
    : QObject(parent), tls_(std::move(tls)) {}

ClientConnection::~ClientConnection() {
  if (socket_.descriptor >= 0) closeSocket(/*reset=*/true);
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
    socket_ = SocketEnd{descriptor};
    readNotifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    writeNotifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] { onSocketReadable(); });
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { onSocketWritable(); });
    state_ = State::connecting;
    updateNotifiers();
    return;
  }
  failConnecting(HttpFailureKind::connection, socketErrorText(lastError));
}

void ClientConnection::continueConnecting() {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket_.descriptor, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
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
  session_.reset(SSL_new(tls_->handle()));
  if (!attachToSocket(session_.get(), socket_)) {
    failConnecting(HttpFailureKind::tls, QStringLiteral("The TLS session cannot be set up"));
    return;
  }
  SSL_set_connect_state(session_.get());
  state_ = State::handshaking;
  continueHandshake();
}

void ClientConnection::continueHandshake() {
  QString error;
  const HandshakeStep step = continueTlsHandshake(session_.get(), socket_, error);
  switch (step) {
    case HandshakeStep::done:
      state_ = State::open;
      readWantsWrite_ = false;
      updateNotifiers();
      notifyOwner(handlers_.ready);
      return;
    case HandshakeStep::waitingToRead:
    case HandshakeStep::waitingToWrite:
      readWantsWrite_ = step == HandshakeStep::waitingToWrite;
      updateNotifiers();
      return;
    case HandshakeStep::peerClosed:
      // The peer hung up during the handshake: for the caller as any closed connection.
      sessionBroken_ = true;
      peerClosed_ = true;
      failConnecting(HttpFailureKind::connection,
                     QStringLiteral("The remote host closed the connection"));
      return;
    case HandshakeStep::failed:
      sessionBroken_ = true;
      failConnecting(HttpFailureKind::tls, error);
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
      if (writeWantsRead_ && state_ == State::open) {
        writeWantsRead_ = false;
        notifyOwner(handlers_.writable);
      }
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
      const bool reader = std::exchange(readWantsWrite_, false);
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
  if (!readNotifier_) return;
  switch (state_) {
    case State::connecting:
      readNotifier_->setEnabled(false);
      writeNotifier_->setEnabled(true);
      return;
    case State::handshaking:
      readNotifier_->setEnabled(true);
      writeNotifier_->setEnabled(readWantsWrite_);
      return;
    case State::open:
      // Whatever arrives is read at once (an answer, the peer's close, TLS's own messages),
      // except after the peer's end of the stream, which would be reported again and again.
      readNotifier_->setEnabled(!socket_.peerEnded);
      writeNotifier_->setEnabled(writeBlocked_ || readWantsWrite_);
      return;
    default:
      readNotifier_->setEnabled(false);
      writeNotifier_->setEnabled(false);
      return;
  }
}

QByteArray ClientConnection::peerCertificateDer() const {
  return bryndle::peerCertificateDer(session_.get());
}

qint64 ClientConnection::write(const char* data, qint64 size) {
  if (state_ != State::open) return kClosed;
  if (size <= 0) return 0;
  if (!session_) {
    const ssize_t sent = sendToSocket(socket_.descriptor, data, static_cast<size_t>(size));
    if (sent >= 0) return sent;
    socket_.lastError = errno;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      writeBlocked_ = true;
      updateNotifiers();
      return 0;
    }
    if (peerWentAway(errno)) {
      peerClosed_ = true;
      return kClosed;
    }
    errorString_ = socketErrorText(errno);
    return kFailed;
  }
  ERR_clear_error();
  const int written =
      SSL_write(session_.get(), data, static_cast<int>(std::min<qint64>(size, INT_MAX)));
  if (written > 0) return written;
  return sessionOutcome(written, /*writing=*/true);
}

void ClientConnection::acknowledgeAtOnce() {
  // A peer that holds its answer back until what it sent before is acknowledged (Nagle's
  // rule: TLS session tickets, then the answer) would otherwise wait for our delayed
  // acknowledgement, 40 ms and more per request.
  const int on = 1;
  ::setsockopt(socket_.descriptor, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void ClientConnection::notifyWhenWritable() {
  if (state_ != State::open) return;
  writeBlocked_ = true;
  updateNotifiers();
}

qint64 ClientConnection::read(char* data, qint64 size) {
  if (state_ != State::open) return kClosed;
  if (size <= 0) return 0;
  if (!session_) {
    if (socket_.peerEnded) return kClosed;
    const ssize_t got = receiveFromSocket(socket_.descriptor, data, static_cast<size_t>(size));
    if (got > 0) return got;
    if (got == 0 || peerWentAway(errno)) {
      socket_.peerEnded = true;
      peerClosed_ = true;
      updateNotifiers();
      return kClosed;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      acknowledgeAtOnce();
      return 0;
    }
    socket_.lastError = errno;
    errorString_ = socketErrorText(errno);
    return kFailed;
  }
  if (sessionBroken_) return kClosed;
  ERR_clear_error();
  const int got = SSL_read(session_.get(), data, static_cast<int>(std::min<qint64>(size, INT_MAX)));
  if (got > 0) return got;
  return sessionOutcome(got, /*writing=*/false);
}

qint64 ClientConnection::sessionOutcome(int result, bool writing) {
  const int error = SSL_get_error(session_.get(), result);
  switch (error) {
    case SSL_ERROR_WANT_READ:
      // The read notifier is always on: what the session waits for is reported to the writer
      // too.
      if (writing) {
        writeWantsRead_ = true;
      } else {
        acknowledgeAtOnce();
      }
      return 0;
    case SSL_ERROR_WANT_WRITE:
      (writing ? writeBlocked_ : readWantsWrite_) = true;
      updateNotifiers();
      return 0;
    case SSL_ERROR_ZERO_RETURN:
      // The peer's close, with or without TLS's closing word.
      socket_.peerEnded = true;
      peerClosed_ = true;
      updateNotifiers();
      return kClosed;
    default:
      break;
  }
  const QString errors = takeOpenSslErrors();
  if (error == SSL_ERROR_SYSCALL && errors.isEmpty() && peerWentAway(socket_.lastError)) {
    peerClosed_ = true;
    // A write to a peer that hung up leaves readable what it sent before: its answer.
    if (writing) return kClosed;
    sessionBroken_ = true;
    socket_.peerEnded = true;
    updateNotifiers();
    return kClosed;
  }
  sessionBroken_ = true;
  updateNotifiers();
  if (errors.isEmpty()) {
    failureKind_ = HttpFailureKind::connection;
    errorString_ = socketErrorText(socket_.lastError);
  } else {
    failureKind_ = HttpFailureKind::tls;
    errorString_ = (writing ? QStringLiteral("Error while writing: %1")
                            : QStringLiteral("Error while reading: %1"))
                       .arg(errors);
  }
  return kFailed;
}

bool ClientConnection::isIdle() {
  if (state_ != State::open || socket_.peerEnded || sessionBroken_) return false;
  char byte = 0;
  if (!session_) {
    const ssize_t got = ::recv(socket_.descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  // Reads what TLS itself sent meanwhile (a peer's session tickets), but no byte of an answer.
  ERR_clear_error();
  const int got = SSL_peek(session_.get(), &byte, 1);
  if (got > 0) return false;
  const int error = SSL_get_error(session_.get(), got);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
  sessionBroken_ = error != SSL_ERROR_ZERO_RETURN;
  ERR_clear_error();
  return false;
}

void ClientConnection::closeCleanly() {
  if (socket_.descriptor < 0) return;
  if (session_ && state_ == State::open && !sessionBroken_) {
    ERR_clear_error();
    // One try, never waited for: the peer learns that nothing was cut off.
    SSL_shutdown(session_.get());
    ERR_clear_error();
  }
  closeSocket(/*reset=*/false);
}

void ClientConnection::abort() {
  if (socket_.descriptor >= 0) closeSocket(/*reset=*/true);
}

void ClientConnection::closeSocket(bool reset) {
  dropSocketNotifiers(readNotifier_, writeNotifier_);
  session_.reset();
  if (socket_.descriptor >= 0) {
    if (reset) {
      const linger now{1, 0};
      ::setsockopt(socket_.descriptor, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(socket_.descriptor);
  }
  socket_.descriptor = -1;
  writeWantsRead_ = false;
  readWantsWrite_ = false;
  writeBlocked_ = false;
  state_ = State::closed;
}

}  // namespace bryndle
