#pragma once

#include <QtGlobal>

namespace bryndle::http_limits {

// Every limit the HTTP server enforces, in one place.

// Request line plus header fields. Our peers send a few short headers and a query of three
// UUIDs at most; browsers send cookies and a long user agent, still far below this.
inline constexpr quint32 kMaxHeaderBytes = 32 * 1024;

// Whole bodies read into memory (JSON routes). A transfer request lists every file with its
// metadata and carries a text message in full as its preview, so this is generous.
inline constexpr qint64 kMaxJsonBodyBytes = 16 * 1024 * 1024;

// Open connections at once, across all peers, TLS handshakes under way included. When all are
// taken, a new one takes the place of one that does nothing of use, chosen as HttpServer
// describes; when none may go, the new one is closed at once.
inline constexpr int kMaxConnections = 256;

// One address's share of them, so that a single device cannot take every connection: a
// sender needs a few (its transfer request, two uploads, a cancel), a browser six or so.
inline constexpr int kMaxConnectionsPerAddress = 64;

// A connection that no handler owns (waiting for a request, reading its header, draining the
// rest of a refused body) is closed after this long; so is one whose handler waits this long
// for body bytes that do not come. A handler that owns a request and reads nothing (waiting for
// the user's decision, writing to a slow disk) is never cut by the server.
inline constexpr int kIdleTimeoutMs = 30'000;

// A TLS handshake that does not finish in this time is dropped.
inline constexpr int kTlsHandshakeTimeoutMs = 10'000;

// After an early answer, a body of at most this many unread bytes is read and dropped so that
// the connection stays usable; a larger one is not waited for: the server closes its sending
// side and keeps reading for kLingerTimeoutMs so the peer gets the answer instead of a reset.
inline constexpr qint64 kDrainMaxBytes = 1024 * 1024;
inline constexpr int kLingerTimeoutMs = 5'000;

// Back-pressure: at most this much of a request body waits in memory (the socket's read buffer
// plus the chunk handed to the handler); the rest stays in the kernel and slows the sender
// down. Chunks are large so that a fast upload costs few wake-ups of the event loop per MiB,
// and as large as the read buffer, so that a chunk takes the buffer whole, without a copy.
inline constexpr qint64 kSocketReadBufferBytes = 1024 * 1024;
inline constexpr qint64 kBodyChunkBytes = kSocketReadBufferBytes;

// A streamed answer waits while more than this is queued for sending.
inline constexpr qint64 kWriteHighWaterBytes = 256 * 1024;

// Pipelined requests that one connection begins in one turn of the event loop; the rest wait
// for the next turn, so that a burst of small requests holds up nothing else for long.
inline constexpr int kRequestsPerTurn = 16;

}  // namespace bryndle::http_limits

namespace bryndle {

// The limits one server applies that a test may want shorter; the defaults are the above.
struct HttpServerLimits {
  int idleTimeoutMs = http_limits::kIdleTimeoutMs;
  int lingerTimeoutMs = http_limits::kLingerTimeoutMs;
  int maxConnections = http_limits::kMaxConnections;
  int maxConnectionsPerAddress = http_limits::kMaxConnectionsPerAddress;
  int handshakeTimeoutMs = http_limits::kTlsHandshakeTimeoutMs;
};

}  // namespace bryndle
