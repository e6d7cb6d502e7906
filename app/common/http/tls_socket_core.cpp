/*
 * Drives one socket, plain or under TLS, and reports the outcome of a handshake, read or write as
 * a Step; a failed one leaves its reason in faultText_. Without a session, calls go straight to
 * the descriptor. startSession puts OpenSSL on top through a BIO that points at socket_, and
 * continueHandshake then has to be repeated until it answers moved. Once sessionBroken_ is set,
 * read and write answer failed without touching the session, and no goodbye is sent.
 */
#include "common/http/tls_socket_core.h"

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace bryndle {

void TlsSocketCore::SessionFree::operator()(SSL* session) const { SSL_free(session); }

TlsSocketCore::~TlsSocketCore() {
  if (socket_.descriptor >= 0) close(/*reset=*/false);
}

void TlsSocketCore::setNotifiers(bool reading, bool writing) {
  // After close there are no notifiers, and the call does nothing.
  if (!readNotifier_) return;
  if (readNotifier_->isEnabled() != reading) readNotifier_->setEnabled(reading);
  if (writeNotifier_->isEnabled() != writing) writeNotifier_->setEnabled(writing);
}

bool TlsSocketCore::startSession(SSL_CTX* context, bool server) {
  session_.reset(SSL_new(context));
  BIO* bio = session_ ? BIO_new(socketBioMethod()) : nullptr;
  if (!bio) {
    // A null session_ is what read and write take for a plain connection, so after a false answer
    // the caller must not go on using this socket for TLS.
    session_.reset();
    ERR_clear_error();
    return false;
  }
  // The BIO keeps the address of socket_, so this object must stay in place while the session
  // lives.
  BIO_set_data(bio, &socket_);
  // Hands the BIO's single reference to the session, which frees it for both directions; it must
  // not be freed here as well.
  SSL_set_bio(session_.get(), bio, bio);
  if (server) {
    SSL_set_accept_state(session_.get());
  } else {
    SSL_set_connect_state(session_.get());
  }
  return true;
}

TlsSocketCore::Step TlsSocketCore::continueHandshake() {
  // SSL_get_error also looks at the thread's error queue: an entry left by another session would
  // turn a mere would-block into a failure.
  ERR_clear_error();
  const int result = SSL_do_handshake(session_.get());
  const int code = result == 1 ? SSL_ERROR_NONE : SSL_get_error(session_.get(), result);
  readWantsWrite_ = code == SSL_ERROR_WANT_WRITE;
  if (code == SSL_ERROR_NONE) return Step::moved;
  if (code == SSL_ERROR_WANT_READ) return Step::wantsRead;
  if (code == SSL_ERROR_WANT_WRITE) return Step::wantsWrite;
  sessionBroken_ = true;
  const QString errors = takeOpenSslErrors();
  // With no OpenSSL error queued, an errno of 0, ECONNRESET or EPIPE means the peer left during
  // the handshake, which counts as ended rather than failed.
  if (errors.isEmpty() && (code == SSL_ERROR_ZERO_RETURN || code == SSL_ERROR_SYSCALL) &&
      peerWentAway(socket_.lastError)) {
    return Step::ended;
  }
  faultIsTls_ = !errors.isEmpty();
  faultText_ = QStringLiteral("Error during SSL handshake: %1")
                   .arg(errors.isEmpty() ? socketErrorText(socket_.lastError) : errors);
  return Step::failed;
}

QByteArray TlsSocketCore::peerCertificateDer() const {
  X509* certificate = session_ ? SSL_get0_peer_certificate(session_.get()) : nullptr;
  if (!certificate) return {};
  // The first call only measures. The second writes and moves `out` past the last byte, so it
  // works on a copy of the pointer.
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) return {};
  QByteArray der(length, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_X509(certificate, &out) != length) return {};
  return der;
}

TlsSocketCore::Step TlsSocketCore::read(char* data, qint64 size, qint64& got) {
  got = 0;
  if (!session_) {
    const ssize_t result = receiveFromSocket(socket_.descriptor, data, static_cast<size_t>(size));
    if (result > 0) {
      got = result;
      return Step::moved;
    }
    if (result == 0) {
      socket_.peerEnded = true;
      return Step::ended;
    }
    return socketStep(errno, /*writing=*/false);
  }
  if (sessionBroken_) return Step::failed;
  ERR_clear_error();
  const int result =
      SSL_read(session_.get(), data, static_cast<int>(std::min<qint64>(size, INT_MAX)));
  if (result > 0) {
    got = result;
    return Step::moved;
  }
  return sessionStep(result, /*writing=*/false);
}

TlsSocketCore::Step TlsSocketCore::write(const char* data, qint64 size, qint64& sent) {
  sent = 0;
  if (!session_) {
    const ssize_t result = sendToSocket(socket_.descriptor, data, static_cast<size_t>(size));
    if (result >= 0) {
      sent = result;
      return Step::moved;
    }
    return socketStep(errno, /*writing=*/true);
  }
  if (sessionBroken_) return Step::failed;
  ERR_clear_error();
  const int result =
      SSL_write(session_.get(), data, static_cast<int>(std::min<qint64>(size, INT_MAX)));
  if (result > 0) {
    sent = result;
    return Step::moved;
  }
  return sessionStep(result, /*writing=*/true);
}

TlsSocketCore::Step TlsSocketCore::socketStep(int error, bool writing) {
  socket_.lastError = error;
  if (error == EAGAIN || error == EWOULDBLOCK) return writing ? Step::wantsWrite : Step::wantsRead;
  if (peerWentAway(error)) {
    // Only a read marks the stream as ended: after a failed write, an answer that the peer sent
    // before closing may still be waiting.
    if (!writing) socket_.peerEnded = true;
    return Step::ended;
  }
  faultIsTls_ = false;
  faultText_ = socketErrorText(error);
  return Step::failed;
}

TlsSocketCore::Step TlsSocketCore::sessionStep(int result, bool writing) {
  // Has to come before takeOpenSslErrors, which empties the queue that SSL_get_error judges by.
  const int error = SSL_get_error(session_.get(), result);
  switch (error) {
    case SSL_ERROR_WANT_READ:
      // TLS may need incoming data before it can write, and the reverse; the flags record that the
      // blocked call waits for the opposite direction.
      if (writing) writeWantsRead_ = true;
      return Step::wantsRead;
    case SSL_ERROR_WANT_WRITE:
      if (!writing) readWantsWrite_ = true;
      return Step::wantsWrite;
    case SSL_ERROR_ZERO_RETURN:
      // The peer's close, with or without TLS's closing word.
      socket_.peerEnded = true;
      return Step::ended;
    default:
      break;
  }
  const QString errors = takeOpenSslErrors();
  if (error == SSL_ERROR_SYSCALL && errors.isEmpty() && peerWentAway(socket_.lastError)) {
    // Leaves the session unbroken, so that a later read can still fetch what the peer sent before
    // it closed.
    if (writing) return Step::ended;
    sessionBroken_ = true;
    socket_.peerEnded = true;
    return Step::ended;
  }
  sessionBroken_ = true;
  faultIsTls_ = !errors.isEmpty();
  faultText_ = faultIsTls_ ? errors : socketErrorText(socket_.lastError);
  return Step::failed;
}

// Bytes that OpenSSL has already taken from the socket do not wake the read notifier, so they must
// be asked for here. They may be only part of a record, in which case the next read still answers
// wantsRead.
bool TlsSocketCore::hasReadAhead() const {
  return session_ && !sessionBroken_ && SSL_has_pending(session_.get());
}

// True only when the connection is open and a read would block; waiting data, the peer's end or an
// error answers false. Peeking leaves any waiting data for the next read.
bool TlsSocketCore::isQuiet() {
  if (socket_.peerEnded || sessionBroken_) return false;
  char byte = 0;
  if (!session_) {
    const ssize_t got = ::recv(socket_.descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  ERR_clear_error();
  // Also processes records that carry no application data, such as TLS 1.3 session tickets, so
  // these alone do not make the connection look busy.
  const int got = SSL_peek(session_.get(), &byte, 1);
  if (got > 0) return false;
  const int error = SSL_get_error(session_.get(), got);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
  // The peer's orderly close leaves the session fit for sayGoodbye; any other error here rules
  // that out.
  sessionBroken_ = error != SSL_ERROR_ZERO_RETURN;
  ERR_clear_error();
  return false;
}

void TlsSocketCore::sayGoodbye() {
  // OpenSSL forbids SSL_shutdown after a fatal error on the session.
  if (!session_ || sessionBroken_) return;
  ERR_clear_error();
  // A single call sends this side's close_notify and does not wait for the peer's.
  SSL_shutdown(session_.get());
  ERR_clear_error();
}

void TlsSocketCore::close(bool reset) {
  // The notifiers may be inside one of their own signals.
  for (QSocketNotifier* notifier : {readNotifier_, writeNotifier_}) {
    if (!notifier) continue;
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
  readNotifier_ = nullptr;
  writeNotifier_ = nullptr;
  session_.reset();
  if (socket_.descriptor >= 0) {
    if (reset) {
      // Lingering switched on with zero seconds makes close drop unsent data and reset the
      // connection instead of ending it in order.
      const linger now{1, 0};
      ::setsockopt(socket_.descriptor, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(socket_.descriptor);
  }
  // Keeps the destructor, or a second close, from closing a descriptor number that the system may
  // have given out again.
  socket_.descriptor = -1;
  readWantsWrite_ = false;
  writeWantsRead_ = false;
}

}  // namespace bryndle
