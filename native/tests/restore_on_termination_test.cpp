/*
 * Checks that a termination signal stops running capture and output and ends the event loop with a
 * status that names the signal. Each test wires simulated signals to the host state and loop, then
 * runs the loop and looks at what is still running.
 */
#include "app/restore_on_termination.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/sim/sim_termination_signals.h"
#include "test_host.h"

namespace {

TEST(RestoreOnTermination, TheFirstSignalStopsCaptureAndOutputAndEndsTheLoopWithItsStatus) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    hushwave::testing::TestHost host;
    auto channel = std::make_shared<hushwave::bridge::Channel>(1, host.loop, [](std::uint64_t, const std::string&) {});
    ASSERT_TRUE(host.state.capture.start(channel, "system"));
    ASSERT_TRUE(host.state.output.start(std::nullopt));
    hushwave::platform::sim::SimTerminationSignals signals(host.loop);
    hushwave::app::restore_on_termination(signals, host.state, host.loop);

    ASSERT_TRUE(signals.deliver(number));
    // The status is 128 plus the signal number, so SIGINT (2) gives 130 and SIGTERM (15) gives
    // 143. The signal is delivered before run(), so its effect must survive until the loop starts.
    EXPECT_EQ(host.loop.run(), 128 + number);
    EXPECT_FALSE(host.state.capture.status().running) << number;
    EXPECT_FALSE(host.state.output.status().running) << number;
    EXPECT_FALSE(signals.deliver(SIGTERM)) << "a second signal ends the process as usual";
  }
}

TEST(RestoreOnTermination, NothingHappensUntilASignalArrives) {
  hushwave::testing::TestHost host;
  auto channel = std::make_shared<hushwave::bridge::Channel>(1, host.loop, [](std::uint64_t, const std::string&) {});
  ASSERT_TRUE(host.state.capture.start(channel, "system"));
  hushwave::platform::sim::SimTerminationSignals signals(host.loop);
  hushwave::app::restore_on_termination(signals, host.state, host.loop);
  // This timer is what ends the run, so status 0 shows that no signal path was taken.
  host.loop.post_after(std::chrono::seconds(5), [&] { host.loop.quit(0); });
  EXPECT_EQ(host.loop.run(), 0);
  EXPECT_TRUE(host.state.capture.status().running);
}

}  // namespace
