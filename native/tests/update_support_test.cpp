/*
 * Checks how the update mode follows from the endpoint, the key and whether the install tree is
 * writable, then that the host's commands act on the same decision. The first test calls
 * update_mode directly; the others go through a TestHost that has no endpoint.
 */
#include "shell/update_support.h"

#include <gtest/gtest.h>

#include "test_host.h"

using hushwave::platform::InstallTree;
using hushwave::shell::update_mode;

TEST(UpdateSupport, EndpointThenPackageManagerDecide) {
  struct Case {
    const char* endpoint;
    const char* key;
    bool writable;
    const char* mode;
  };
  const char* url = "https://updates.hushwave.app/api/releases/latest.json";
  // An empty endpoint or key gives "off" whatever the writable flag says. The flag picks between
  // "self" and "package-manager" once both are set.
  const Case cases[] = {
      {"", "KEY", true, "off"},   {url, "", true, "off"},
      {url, "KEY", true, "self"}, {url, "KEY", false, "package-manager"},
      {"", "", false, "off"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update_mode(c.endpoint, c.key, InstallTree{"/opt/hushwave/hushwave", c.writable}), c.mode)
        << c.endpoint << ' ' << c.key << ' ' << c.writable;
}

TEST(UpdateSupport, HostCommandAnswersTheMode) {
  hushwave::testing::TestHost host;  // no endpoint, an install tree it may not write
  EXPECT_EQ(host.call("get_update_support").value, (hushwave::Json{{"mode", "off"}}));
}

TEST(UpdateSupport, UpdaterRefusesWithTheTextAboutShows) {
  hushwave::testing::TestHost host;  // no endpoint
  for (const char* command : {"plugin:updater|check", "plugin:updater|install"}) {
    auto reply = host.call(command);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(reply.error, "Updates are off in this build.") << command;
  }
}
