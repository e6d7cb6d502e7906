/*
 * Carries a TLS session's bytes over a socket descriptor and turns errno values into verdicts and
 * texts. The BIO callbacks find their SocketEnd through the BIO's data pointer, note in it how a
 * read or write failed, and set OpenSSL's retry flags when the socket would block. The session's
 * owner consults that note afterwards, because OpenSSL itself reports only a general system-call
 * error.
 */
#include "common/http/socket_bio.h"

#include <QStringList>

#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <cerrno>

#include "common/util/openssl_handle.h"

namespace bryndle {
namespace {

// BIO_set_data must have run before the first read, write or end-of-stream query, since the
// pointer is dereferenced here.
SocketEnd& endOf(BIO* bio) { return *static_cast<SocketEnd*>(BIO_get_data(bio)); }

int socketBioWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  SocketEnd& end = endOf(bio);
  const ssize_t sent = sendToSocket(end.descriptor, data, static_cast<size_t>(size));
  if (sent >= 0) return static_cast<int>(sent);
  end.lastError = errno;
  // Without the retry flag SSL_get_error would answer SSL_ERROR_SYSCALL instead of
  // SSL_ERROR_WANT_WRITE, and a full send buffer would look like a broken session.
  if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
  return -1;
}

int socketBioRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  SocketEnd& end = endOf(bio);
  const ssize_t got = receiveFromSocket(end.descriptor, data, static_cast<size_t>(size));
  if (got > 0) return static_cast<int>(got);
  if (got == 0) {
    end.peerEnded = true;
    // Replaces the errno of an earlier call, so that peerWentAway sees 0, its code for an ended
    // stream.
    end.lastError = 0;
    return 0;
  }
  end.lastError = errno;
  if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
  return -1;
}

long socketBioControl(BIO* bio, int command, long, void*) {
  switch (command) {
    // Nothing is buffered here, yet the answer must be 1: OpenSSL flushes during the handshake and
    // takes 0 for a failure.
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      // How the session tells a peer that went away from a read that would block.
      return endOf(bio).peerEnded ? 1 : 0;
    default:
      return 0;
  }
}

int socketBioCreate(BIO* bio) {
  // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
  BIO_set_init(bio, 1);
  return 1;
}

}  // namespace

ssize_t sendToSocket(int descriptor, const char* data, std::size_t size) {
  ssize_t sent = 0;
  do {
    sent = ::send(descriptor, data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

ssize_t receiveFromSocket(int descriptor, char* data, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::recv(descriptor, data, size, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

BIO_METHOD* socketBioMethod() {
  // Built once, on first use, and shared by all sessions; if BIO_meth_new fails, the method stays
  // null from then on.
  static const OpenSslHandle<BIO_METHOD, BIO_meth_free> method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "peer socket");
    if (made) {
      BIO_meth_set_write(made, socketBioWrite);
      BIO_meth_set_read(made, socketBioRead);
      BIO_meth_set_ctrl(made, socketBioControl);
      BIO_meth_set_create(made, socketBioCreate);
    }
    return OpenSslHandle<BIO_METHOD, BIO_meth_free>(made);
  }();
  return method.get();
}

bool peerWentAway(int error) { return error == 0 || error == ECONNRESET || error == EPIPE; }

QString socketErrorText(int error) {
  switch (error) {
    case ECONNREFUSED:
      return QStringLiteral("Connection refused");
    case ETIMEDOUT:
      return QStringLiteral("Connection timed out");
    case ENETUNREACH:
      return QStringLiteral("Network unreachable");
    case EHOSTUNREACH:
      return QStringLiteral("Host unreachable");
    case EACCES:
    case EPERM:
      return QStringLiteral("Permission denied");
    case EADDRNOTAVAIL:
      return QStringLiteral("The address is not available");
    case ECONNRESET:
    case EPIPE:
      return QStringLiteral("The remote host closed the connection");
    default:
      return qt_error_string(error);
  }
}

QString takeOpenSslErrors() {
  QStringList texts;
  // ERR_get_error removes the entry it returns, so the loop leaves this thread's queue empty. An
  // empty result means that OpenSSL had recorded nothing.
  while (const unsigned long error = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    texts.append(QString::fromLatin1(text));
  }
  return texts.join(QStringLiteral(", "));
}

}  // namespace bryndle
