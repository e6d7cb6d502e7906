#pragma once

#include <QString>

#include <sys/types.h>

#include <cstddef>

using BIO_METHOD = struct bio_method_st;

namespace bryndle {

// The socket under a TLS session, as the session's reads and writes see it.
struct SocketEnd {
  int descriptor = -1;
  int lastError = 0;       // errno of the last read or write that failed
  bool peerEnded = false;  // a read saw the peer's end of the stream
};

// A write to a peer that has gone fails with EPIPE and never raises SIGPIPE, whatever the
// program does with signals; both retry on EINTR.
ssize_t sendToSocket(int descriptor, const char* data, std::size_t size);
ssize_t receiveFromSocket(int descriptor, char* data, std::size_t size);

// OpenSSL's reads and writes of a session go straight to the socket of the SocketEnd set as
// the BIO's data (BIO_set_data), through sendToSocket and receiveFromSocket.
BIO_METHOD* socketBioMethod();

// Whether a failed read or write with this errno (0: the stream ended) means that the peer
// went away.
bool peerWentAway(int error);

// The words the program uses for a socket's errno.
QString socketErrorText(int error);
// OpenSSL's queue of errors as one text, emptied.
QString takeOpenSslErrors();

}  // namespace bryndle
