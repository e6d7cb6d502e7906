#include "util/native/termination_signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "support/event_loop.h"

namespace bryndle {
namespace {

TEST(TerminationSignalsTest, EachStopSignalReachesTheEventLoop) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    std::optional<int> received;
    TerminationSignals signals([&received](int signal) { received = signal; });
    ASSERT_TRUE(signals.isWatching());
    std::raise(number);
    // The process is still here, and the event loop hears of the signal.
    EXPECT_TRUE(test::processEventsUntil([&] { return received.has_value(); }, 10000));
    EXPECT_EQ(received, number);
  }
}

}  // namespace
}  // namespace bryndle
