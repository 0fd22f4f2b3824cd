// plugin:notification through the real dispatcher and permission table, on the sim service.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_notifications.h"
#include "test_host.h"

using hushwave::Json;

namespace {

// The reference is bound after the TestHost base is built, so services.notifications already
// exists. The static_cast is unchecked: it holds only while TestHost puts a SimNotifications
// there.
struct NotificationHost : hushwave::testing::TestHost {
  hushwave::platform::sim::SimNotifications& service =
      static_cast<hushwave::platform::sim::SimNotifications&>(*services.notifications);
};

}  // namespace

// Both commands look at the service on each call and keep no earlier grant: once exists is cleared
// on the same host, the request that had answered granted answers denied.
TEST(NotificationPlugin, PermissionFollowsWhetherTheDesktopHasAService) {
  NotificationHost host;
  EXPECT_EQ(host.call("plugin:notification|is_permission_granted").value, true);
  EXPECT_EQ(host.call("plugin:notification|request_permission").value, "granted");
  host.service.exists = false;
  EXPECT_EQ(host.call("plugin:notification|is_permission_granted").value, false);
  EXPECT_EQ(host.call("plugin:notification|request_permission").value, "denied");
  auto refused = host.call("plugin:notification|notify", {{"options", {{"title", "Break ready"}}}});
  EXPECT_EQ(refused.error, "No notification service is running on this desktop");
}

TEST(NotificationPlugin, NotifyShowsTitleAndBodyUnderTheProductName) {
  NotificationHost host;
  auto reply = host.call("plugin:notification|notify",
                         {{"options", {{"title", "Break ready"}, {"body", "Your focus session ended."}}}});
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(host.call("plugin:notification|notify", {{"options", {{"title", "Focus started"}}}}).ok);
  // Fatal, because the checks below index shown[0] and shown[1]; each accepted notify must have
  // added one record.
  ASSERT_EQ(host.service.shown.size(), 2u);
  EXPECT_EQ(host.service.shown[0].app_name, "Hushwave");
  EXPECT_EQ(host.service.shown[0].title, "Break ready");
  EXPECT_EQ(host.service.shown[0].body, "Your focus session ended.");
  // A body left out of the options reaches the service as an empty string, not as an error.
  EXPECT_EQ(host.service.shown[1].body, "");

  // A failure of the service comes back as the reply's error word for word, with no prefix.
  host.service.failure = "the server went away";
  EXPECT_EQ(host.call("plugin:notification|notify", {{"options", {{"title", "x"}}}}).error, "the server went away");
}

TEST(NotificationPlugin, MalformedOptionsAreRefusedBeforeTheService) {
  NotificationHost host;
  const std::string prefix = "invalid args `";
  const std::string suffix = "` for command `plugin:notification|notify`: ";
  struct Case {
    Json args;
    std::string error;
  };
  // The rows follow the order of the checks: options, then title, then body, so the body row needs
  // a valid title to get that far. The error names the innermost key alone: a title of 3 is
  // reported as title, not as options.title.
  const Case cases[] = {
      {Json::object(), prefix + "options" + suffix + "is missing"},
      {{{"options", "Break ready"}}, prefix + "options" + suffix + "expected an object"},
      {{{"options", Json::object()}}, prefix + "title" + suffix + "is missing"},
      {{{"options", {{"title", 3}}}}, prefix + "title" + suffix + "expected a string"},
      {{{"options", {{"title", ""}}}}, prefix + "title" + suffix + "must not be empty"},
      {{{"options", {{"title", "t"}, {"body", false}}}}, prefix + "body" + suffix + "expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(host.call("plugin:notification|notify", c.args).error, c.error) << c.args;
  EXPECT_TRUE(host.service.shown.empty());
}

TEST(NotificationPlugin, PermittedCommandsItDoesNotOfferSaySo) {
  NotificationHost host;
  // The reply repeats the full command, so cancel is reported as plugin:notification|cancel.
  for (const char* command : {"cancel", "show", "permission_state", "register_listener", "batch"}) {
    auto name = std::string("plugin:notification|") + command;
    EXPECT_EQ(host.call(name).error,
              name + " is not supported: Hushwave only shows notifications (notify) on this desktop");
  }
}
