#include "provider/network/server/server_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/http/server_tls_context.h"
#include "common/http/tls_configuration.h"

namespace bryndle {
namespace {

// From this length, what the kernel does not take of a write is kept without a copy.
constexpr qsizetype kShareAtLeast = 64 * 1024;

// What one read from the socket (or the session) asks for at most: more than a TLS record, so
// that records are taken whole but for the last one that fills the buffer.
constexpr qint64 kReadChunkBytes = 64 * 1024;
// What is read ahead of an owner that set no read buffer size.
constexpr qint64 kDefaultReadBufferBytes = 1024 * 1024;
// Bytes already taken from the front of the read buffer are dropped once there are this many.
constexpr qint64 kCompactAtBytes = 64 * 1024;

QString closedText() { return QStringLiteral("The remote host closed the connection"); }

}  // namespace

ServerSocket::ServerSocket(qintptr descriptor, std::shared_ptr<const ServerTlsContext> tls,
                           QObject* parent)
    : QObject(parent), tls_(std::move(tls)) {
  core_.adopt(static_cast<int>(descriptor));
  const int socket = core_.descriptor();
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0 ||
      ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    errorString_ = socketErrorText(errno);
    closeSocket();
    return;
  }
  valid_ = true;
  peerAddress_ = QHostAddress(reinterpret_cast<const sockaddr*>(&address));
  // As the routes and the connection caps see it: an IPv4 peer in dotted form, also when it
  // came as an IPv4-mapped IPv6 address.
  bool isV4 = false;
  const quint32 v4 = peerAddress_.toIPv4Address(&isV4);
  if (isV4) peerAddress_ = QHostAddress(v4);
  // Answers are small and come after the request: they go out at once, not after the peer's
  // delayed acknowledgement of what we sent before (a 100 Continue, the handshake's end).
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  state_ = tls_ ? State::handshaking : State::open;
  core_.watch(
      this, [this] { onReadable(); }, [this] { onWritable(); });
  updateNotifiers();
}

ServerSocket::~ServerSocket() { closeSocket(); }

void ServerSocket::startServerEncryption() {
  if (state_ != State::handshaking || core_.hasSession()) return;
  if (!core_.startSession(tls_->handle(), /*server=*/true)) {
    fail(QAbstractSocket::SslInternalError, QStringLiteral("The TLS session cannot be set up"));
    return;
  }
  continueHandshake();
}

void ServerSocket::continueHandshake() {
  switch (core_.continueHandshake()) {
    case Step::moved: {
      state_ = State::open;
      const QByteArray certificate = core_.peerCertificateDer();
      if (!certificate.isEmpty()) peerFingerprint_ = derFingerprint(certificate);
      // Records that came right behind the handshake's end may already sit in the session;
      // what is still in the socket waits for the notifier.
      takeSessionReadAhead();
      updateNotifiers();
      Q_EMIT encrypted();
      return;
    }
    case Step::wantsRead:
    case Step::wantsWrite:
      updateNotifiers();
      return;
    case Step::ended:
      fail(QAbstractSocket::RemoteHostClosedError, closedText());
      return;
    case Step::failed:
      fail(QAbstractSocket::SslHandshakeFailedError, core_.faultText());
      return;
  }
}

void ServerSocket::setReadBufferSize(qint64 size) {
  readBufferSize_ = std::max<qint64>(0, size);
  updateNotifiers();
}

qint64 ServerSocket::readBufferLimit() const {
  // Without a size of its owner's, one read buffer's worth: a sender that never pauses must
  // not fill memory while one fill runs.
  return readBufferSize_ > 0 ? readBufferSize_ : kDefaultReadBufferBytes;
}

bool ServerSocket::inputFull() const { return bytesAvailable() >= readBufferLimit(); }

QByteArray ServerSocket::read(qint64 maxSize) {
  const qint64 count = std::min(maxSize, bytesAvailable());
  if (count <= 0) return {};
  QByteArray taken;
  if (count == bytesAvailable() && 2 * count >= input_.capacity()) {
    // All that waits, and most of the buffer: the buffer itself travels on to the parser and
    // the file saver's thread, its bytes not copied (dropping what was taken from its front
    // only moves its start), and the next fill gets a buffer of its own at once.
    input_.remove(0, static_cast<qsizetype>(inputTaken_));
    taken = std::exchange(input_, QByteArray());
    inputTaken_ = 0;
    input_.reserve(static_cast<qsizetype>(readBufferLimit()));
  } else {
    // A copy of just these bytes: the buffer, with the room it grew, stays here for the next
    // reads, and what travels on is no bigger than its bytes.
    taken = QByteArray(input_.constData() + inputTaken_, static_cast<qsizetype>(count));
    inputTaken_ += count;
    if (inputTaken_ == input_.size()) {
      input_.resize(0);
      inputTaken_ = 0;
    }
  }
  if (isConnected() && !inputFull()) {
    // Reading stopped at a full buffer; what the session read ahead meanwhile is taken now,
    // whether or not the notifier is on again.
    takeSessionReadAhead();
    updateNotifiers();
  }
  return taken;
}

void ServerSocket::takeSessionReadAhead() {
  // No notifier sees these records: the socket may hold nothing more.
  if (!core_.hasReadAhead()) return;
  const qint64 before = bytesAvailable();
  const Step step = fill();
  if (step == Step::ended || step == Step::failed) reportEnd(step);
  // Told from the event loop, as bytes from the socket would be, unless taken before.
  if (bytesAvailable() > before && !readyReadPosted_) {
    readyReadPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          readyReadPosted_ = false;
          if (bytesAvailable() > 0) Q_EMIT readyRead();
        },
        Qt::QueuedConnection);
  }
}

ServerSocket::Step ServerSocket::fill() {
  while (!inputFull()) {
    if (inputTaken_ > 0 && inputTaken_ >= kCompactAtBytes) {
      input_.remove(0, inputTaken_);
      inputTaken_ = 0;
    }
    // Never beyond the limit, so that a reader that asks for a buffer's worth takes it all,
    // and with it the buffer; the rest of a record waits in the session.
    const qint64 room = std::min(kReadChunkBytes, readBufferLimit() - bytesAvailable());
    const qint64 before = input_.size();
    input_.resize(before + room);
    qint64 got = 0;
    const Step step = core_.read(input_.data() + before, room, got);
    input_.resize(before + got);
    if (step != Step::moved) return step;
  }
  return Step::moved;
}

ServerSocket::Step ServerSocket::writeSome(const char* data, qint64 size, qint64& sent) {
  const Step step = core_.write(data, size, sent);
  // A write that met a peer gone away (no end of its stream seen) leaves the session
  // readable, as a client wants it; the server reads nothing more from such a peer.
  if (step == Step::ended && !core_.peerEnded()) core_.breakSession();
  return step;
}

ServerSocket::Step ServerSocket::flush() {
  while (bytesToWrite() > 0) {
    qint64 sent = 0;
    const Step step = writeSome(output_.constData() + outputSent_, bytesToWrite(), sent);
    outputSent_ += sent;
    if (outputSent_ >= output_.size()) {
      output_.resize(0);
      outputSent_ = 0;
    }
    if (step != Step::moved) return step;
  }
  return Step::moved;
}

qint64 ServerSocket::write(const QByteArray& bytes) {
  if (state_ != State::open) return -1;
  if (bytes.isEmpty()) return 0;
  qint64 offset = 0;
  Step step = Step::moved;
  if (bytesToWrite() == 0) {
    // Straight from the caller's bytes; only what the kernel does not take is kept.
    while (offset < bytes.size()) {
      qint64 sent = 0;
      step = writeSome(bytes.constData() + offset, bytes.size() - offset, sent);
      offset += sent;
      if (step != Step::moved) break;
    }
  }
  if (offset < bytes.size() && output_.isEmpty() && bytes.size() - offset >= kShareAtLeast) {
    // A long rest is kept by sharing the caller's bytes, not by a copy of them.
    output_ = bytes;
    outputSent_ = offset;
  } else if (offset < bytes.size()) {
    output_.append(bytes.constData() + offset, bytes.size() - offset);
  }
  if (step == Step::ended || step == Step::failed) {
    // Told from the event loop, as a socket of Qt's would: the caller is in the middle of
    // its own work.
    output_.clear();
    outputSent_ = 0;
    reportEnd(step);
  }
  updateNotifiers();
  return bytes.size();
}

void ServerSocket::onReadable() {
  if (state_ == State::handshaking) {
    continueHandshake();
    return;
  }
  if (!isConnected()) return;
  if (core_.takeWriteWantsRead()) {
    onWritable();
    if (!isConnected()) return;
  }
  const qint64 before = bytesAvailable();
  const Step step = fill();
  if (bytesAvailable() > before) Q_EMIT readyRead();
  if (!isConnected()) return;
  if (step == Step::ended || step == Step::failed) {
    failOn(step);
    return;
  }
  updateNotifiers();
}

void ServerSocket::onWritable() {
  if (state_ == State::handshaking) {
    continueHandshake();
    return;
  }
  if (!isConnected()) return;
  if (core_.takeReadWantsWrite()) {
    onReadable();
    if (!isConnected()) return;
  }
  const qint64 before = bytesToWrite();
  const Step step = flush();
  if (step == Step::ended || step == Step::failed) {
    failOn(step);
    return;
  }
  updateNotifiers();
  const qint64 sent = before - bytesToWrite();
  if (sent > 0) Q_EMIT bytesWritten(sent);
  if (state_ == State::closing && bytesToWrite() == 0) finishClosing();
}

void ServerSocket::reportEnd(Step step) {
  if (endReportPosted_) return;
  endReportPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, step] {
        endReportPosted_ = false;
        failOn(step);
      },
      Qt::QueuedConnection);
}

void ServerSocket::updateNotifiers() {
  bool reading = false;
  bool writing = false;
  switch (state_) {
    case State::handshaking:
      reading = core_.hasSession();
      writing = core_.hasSession() && core_.readWantsWrite();
      break;
    case State::open:
    case State::closing:
      reading = !inputFull() || core_.writeWantsRead();
      writing = bytesToWrite() > 0 || core_.readWantsWrite();
      break;
    case State::closed:
      break;
  }
  core_.setNotifiers(reading, writing);
}

void ServerSocket::disconnectFromHost() {
  if (state_ == State::closed || state_ == State::closing) return;
  if (state_ == State::handshaking) {
    abort();
    return;
  }
  state_ = State::closing;
  if (bytesToWrite() == 0) {
    finishClosing();
  } else {
    updateNotifiers();
  }
}

void ServerSocket::finishClosing() {
  core_.sayGoodbye();
  closeSocket();
  Q_EMIT disconnected();
}

void ServerSocket::abort() {
  if (state_ == State::closed) return;
  closeSocket();
  Q_EMIT disconnected();
}

void ServerSocket::failOn(Step step) {
  if (step == Step::ended) {
    fail(QAbstractSocket::RemoteHostClosedError, closedText());
  } else {
    fail(QAbstractSocket::SslInternalError, core_.faultText());
  }
}

void ServerSocket::fail(QAbstractSocket::SocketError error, const QString& text) {
  if (state_ == State::closed) return;
  errorString_ = text;
  closeSocket();
  Q_EMIT errorOccurred(error);
  Q_EMIT disconnected();
}

void ServerSocket::closeSocket() {
  core_.close(/*reset=*/false);
  output_.clear();
  outputSent_ = 0;
  state_ = State::closed;
}

}  // namespace bryndle
