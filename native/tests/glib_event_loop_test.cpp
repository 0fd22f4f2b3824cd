#include "platform/linux/glib_event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using hushwave::platform::linux_glib::GlibEventLoop;
using namespace std::chrono_literals;

// GLib times out in a guint of milliseconds; a delay past it must not wrap round to a short one.
TEST(GlibEventLoop, DelaysPastTheTimersRangeDoNotWrap) {
  for (auto delay : {std::chrono::milliseconds(1ll << 32), std::chrono::milliseconds((1ll << 32) + 5),
                     std::chrono::milliseconds(31'536'000'000ll)}) {
    GlibEventLoop loop;
    bool early = false;
    loop.post_after(delay, [&] { early = true; });
    loop.post_after(100ms, [&] { loop.quit(0); });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_FALSE(early) << delay.count() << " ms ran after 100 ms";
  }
}

TEST(GlibEventLoop, ANegativeDelayRunsAtOnce) {
  GlibEventLoop loop;
  loop.post_after(-1ms, [&] { loop.quit(7); });
  auto alive = std::make_shared<bool>(true);  // the guard outlives this loop in GLib's context
  loop.post_after(10s, [&loop, alive = std::weak_ptr<bool>(alive)] {
    if (alive.lock()) loop.quit(1);  // only if the first never comes
  });
  EXPECT_EQ(loop.run(), 7);
}

}  // namespace
