#pragma once

#include <QtGlobal>

namespace bryndle::http_limits {

// Every limit the HTTP server enforces, in one place.

// Request line plus header fields. Our peers send a few short headers and a query of three
// UUIDs at most; browsers send cookies and a long user agent, still far below this.
inline constexpr quint32 kMaxHeaderBytes = 32 * 1024;

// Whole bodies read into memory (JSON routes), each route's cap fitted to what it carries; a
// longer body is answered 413. The largest is a transfer request's: it lists every file with
// its metadata and carries a text message in full as its preview.
inline constexpr qint64 kMaxJsonBodyBytes = 16 * 1024 * 1024;
// A device description (`register`): a real one is a few hundred bytes. It holds the fields of
// a multicast datagram, and takes the datagram's cap.
inline constexpr qint64 kMaxDeviceBodyBytes = 16 * 1024;
// The hand-over's arguments from a second start (`show`, read only with the right token):
// Linux gives a program at most 2 MiB of arguments and Windows 32,767 characters, and JSON's
// escapes may double them.
inline constexpr qint64 kMaxShowBodyBytes = 4 * 1024 * 1024;

// Open connections at once, across all peers, TLS handshakes under way included. When all are
// taken, a new one takes the place of one that does nothing of use, chosen as HttpServer
// describes; when none may go, the new one is closed at once.
inline constexpr int kMaxConnections = 256;

// One address's share of them: what one real device needs at once (its transfer request, two
// uploads, a cancel, a probe or a registration; a browser six or so), with room to spare, so
// that it takes sixteen addresses to fill the table.
inline constexpr int kMaxConnectionsPerAddress = 16;

// A connection that no handler owns (waiting for a request, reading its header, draining the
// rest of a refused body) is closed after this long; so is one whose handler waits this long
// for body bytes that do not come. A handler that owns a request and reads nothing (waiting for
// the user's decision, writing to a slow disk) is never cut by the server.
inline constexpr int kIdleTimeoutMs = 30'000;

// A peer we wait for, for a request's header or for a body its handler waits for, is held to a
// floor (see RateFloor): after a grace of kRateGraceMs it must send at least kMinBytesPerSecond,
// and may pause at most kIdleTimeoutMs when it was ahead; below it, it loses its connection.
// 1 KiB/s is less than a hundredth of the slowest Wi-Fi a device still connects at (1 Mbit/s,
// 125 kB/s), so a real upload, two of them sharing such a link included, stays far above it; a
// body trickled to hold a connection falls below it in seconds. Time the handler does not wait
// (a slow disk, the user's decision) never counts against the peer.
inline constexpr int kRateGraceMs = 10'000;
inline constexpr qint64 kMinBytesPerSecond = 1024;

// A body that arrives at least this fast is taken for a real transfer: when the table is full,
// connections whose bodies come slower go before it, whatever their addresses hold.
inline constexpr qint64 kSteadyBytesPerSecond = 16 * 1024;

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
  int rateGraceMs = http_limits::kRateGraceMs;
  qint64 minBytesPerSecond = http_limits::kMinBytesPerSecond;
};

}  // namespace bryndle
