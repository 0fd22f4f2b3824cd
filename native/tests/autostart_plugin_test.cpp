// plugin:autostart through the real dispatcher and permission table, on the sim backend.
#include <gtest/gtest.h>

#include "platform/sim/sim_autostart.h"
#include "test_host.h"

TEST(AutostartPlugin, EnableDisableAndIsEnabledDriveTheBackend) {
  hushwave::testing::TestHost host;
  // The cast relies on TestHost supplying the sim backend; it opens up the enabled flag and the
  // failure text that the commands act on.
  auto& backend = static_cast<hushwave::platform::sim::SimAutostart&>(*host.services.autostart);
  EXPECT_EQ(host.call("plugin:autostart|is_enabled").value, false);
  EXPECT_TRUE(host.call("plugin:autostart|enable").ok);
  EXPECT_TRUE(backend.enabled);
  EXPECT_EQ(host.call("plugin:autostart|is_enabled").value, true);
  EXPECT_TRUE(host.call("plugin:autostart|disable").ok);
  EXPECT_EQ(host.call("plugin:autostart|is_enabled").value, false);

  // Once a failure is set, the is_enabled query must report it too, word for word, instead of
  // answering with a stale state.
  backend.failure = "Could not write the entry: Permission denied";
  for (const char* command : {"enable", "disable", "is_enabled"}) {
    EXPECT_EQ(host.call(std::string("plugin:autostart|") + command).error,
              "Could not write the entry: Permission denied")
        << command;
  }
}
