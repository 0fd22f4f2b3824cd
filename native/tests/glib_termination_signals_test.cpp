/*
 * Checks how the host takes over SIGINT, SIGTERM and SIGHUP and how it gives them back. The tests
 * set known dispositions, arm the catcher, and then read the kernel's view of each signal through
 * sigaction. Dispositions belong to the whole process, so every test begins by resetting them.
 */
#include "platform/linux/glib_termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>

#include "platform/linux/glib_event_loop.h"

namespace {

using hushwave::platform::linux_glib::GlibEventLoop;
using hushwave::platform::linux_glib::make_termination_signals;

bool ends_the_process(int number) {
  // With a null new action, sigaction reports the current one and changes nothing.
  struct sigaction action {};
  sigaction(number, nullptr, &action);
  return action.sa_handler == SIG_DFL;
}

// As a terminal starts a program, whatever this test process inherited.
void default_actions() {
  for (int each : {SIGINT, SIGTERM, SIGHUP}) signal(each, SIG_DFL);
}

TEST(GlibTerminationSignals, TheFirstSignalReachesTheLoopThenTheDefaultActionIsBack) {
  default_actions();
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    GlibEventLoop loop;
    auto signals = make_termination_signals();
    signals->catch_once([&](int caught) { loop.quit(caught); });
    for (int each : {SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(ends_the_process(each)) << each;

    // Raised before the loop runs, so the catch has to hold the signal until run() can deliver it.
    raise(number);
    auto alive = std::make_shared<bool>(true);  // the guard outlives this loop in GLib's context
    loop.post_after(std::chrono::seconds(10), [&loop, alive = std::weak_ptr<bool>(alive)] {
      if (alive.lock()) loop.quit(-1);  // only if the signal never comes
    });
    EXPECT_EQ(loop.run(), number);
    // One caught signal gives back all three, so a second Ctrl+C would end a host that hangs while
    // closing.
    for (int each : {SIGINT, SIGTERM, SIGHUP}) EXPECT_TRUE(ends_the_process(each)) << each << " after " << number;
  }
}

TEST(GlibTerminationSignals, GoingAwayGivesTheSignalsBackTheirDefaultAction) {
  default_actions();
  {
    auto signals = make_termination_signals();
    signals->catch_once([](int) {});
    EXPECT_FALSE(ends_the_process(SIGTERM));
  }
  for (int each : {SIGINT, SIGTERM, SIGHUP}) EXPECT_TRUE(ends_the_process(each)) << each;
}

// Started under nohup, a hang-up must not end the host.
TEST(GlibTerminationSignals, ASignalTheProcessWasStartedIgnoringStaysIgnored) {
  default_actions();
  signal(SIGHUP, SIG_IGN);
  {
    auto signals = make_termination_signals();
    signals->catch_once([](int) {});
    struct sigaction action {};
    sigaction(SIGHUP, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    EXPECT_FALSE(ends_the_process(SIGTERM)) << "the others are still caught";
  }
  // Without this SIGHUP would stay ignored for the rest of the process.
  default_actions();
}

}  // namespace
