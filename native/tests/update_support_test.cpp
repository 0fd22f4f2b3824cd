#include "shell/update_support.h"

#include <gtest/gtest.h>

#include "test_host.h"

using hushwave::platform::InstallTree;
using hushwave::shell::update_mode;

TEST(UpdateSupport, PackageManagerThenEndpointDecide) {
  struct Case {
    const char* endpoint;
    bool writable;
    const char* mode;
  };
  const Case cases[] = {
      {"", true, "off"},
      {"https://updates.hushwave.app/api/releases/latest.json", true, "self"},
      {"https://updates.hushwave.app/api/releases/latest.json", false, "package-manager"},
      {"", false, "package-manager"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update_mode(c.endpoint, InstallTree{"/opt/hushwave/hushwave", c.writable}), c.mode)
        << c.endpoint << ' ' << c.writable;
}

TEST(UpdateSupport, HostCommandAnswersTheMode) {
  hushwave::testing::TestHost host;  // no endpoint, an install tree it may not write
  EXPECT_EQ(host.call("get_update_support").value, (hushwave::Json{{"mode", "package-manager"}}));
}
