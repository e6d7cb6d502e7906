#pragma once

#include <QtGlobal>

namespace bryndle {

// The least a peer we wait for (a request's header, a body its handler waits for) must send.
// It starts with a grace period and earns time with every byte it sends, one second per floor's
// worth of bytes, up to a longest pause; time runs out only while we wait for it, so that a
// handler that stops reading (a slow disk, the user's decision) never counts against the peer.
// Whoever keeps to the floor never runs out; whoever sends less runs out, at the latest a
// longest pause after it last was ahead of the floor. Times are milliseconds of one monotonic
// clock, given by the caller.
class RateFloor {
 public:
  struct Terms {
    qint64 graceMs = 0;
    qint64 bytesPerSecond = 0;
    qint64 longestPauseMs = 0;
  };

  explicit RateFloor(Terms terms) : terms_(terms) {}

  // A new measurement from `now`, waiting for the peer or not yet.
  void start(qint64 now, bool waiting);
  // Measures nothing until the next start.
  void stop() { active_ = false; }
  bool isActive() const { return active_; }

  // Whether we wait for the peer; its time runs only while we do.
  void setWaiting(bool waiting, qint64 now);
  bool isWaiting() const { return active_ && waiting_; }
  // Whether we waited for the peer at all since the start.
  bool hasWaited() const { return active_ && (waiting_ || waitedMs_ > 0); }
  void received(qint64 bytes, qint64 now);

  // Milliseconds of waiting the peer has left before it falls below the floor; 0 once it has.
  qint64 remainingMs(qint64 now) const;
  // What the peer sent per second of waiting since the start, the first second counted whole.
  qint64 bytesPerSecond(qint64 now) const;

 private:
  // What waiting since the last look has cost.
  void advance(qint64 now);

  Terms terms_;
  double creditMs_ = 0;
  qint64 waitedMs_ = 0;
  qint64 bytes_ = 0;
  qint64 since_ = 0;  // the last look
  bool active_ = false;
  bool waiting_ = false;
};

}  // namespace bryndle
