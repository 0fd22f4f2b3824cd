// The GDBus notification backend against the test notification server on the private session
// bus of scripts/test-env.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/linux/dbus_notifications.h"
#include "tests/integration/subprocess.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using hushwave::platform::Notification;

// Parses each line as a JSON document of its own. A malformed line throws out of json::parse and
// so fails the test, while a file that does not exist gives an empty list.
std::vector<Json> received(const fs::path& file) {
  std::vector<Json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

TEST(DbusNotifications, ReachTheSessionServiceAndSayWhenItIsGone) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !std::getenv("HUSHWAVE_TEST_ENV")) {
    // Never against the developer's own desktop: its server would show the test's notifications.
    if (std::getenv("CI")) FAIL() << "no private session bus: run the tests under scripts/test-env";
    GTEST_SKIP() << "no private session bus: run the tests under scripts/test-env";
  }
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and the path
  // is taken from it only after the call.
  char pattern[] = "/tmp/hushwave-notifications-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path folder = pattern;
  auto file = folder / "received.jsonl";

  // Made before the server starts and kept until after it has ended, so one object has to notice
  // the service both coming and going.
  auto notifications = hushwave::platform::linux_glib::make_dbus_notifications();
  {
    hushwave::testing::Child server({HUSHWAVE_FAKE_NOTIFICATION_SERVER, file.string()}, false, true);
    ASSERT_EQ(server.read_line(std::chrono::seconds(10)), "ready");

    EXPECT_TRUE(notifications->service_exists());
    auto id = notifications->show(Notification{"Hushwave", "Break ready", "Your focus session ended."});
    ASSERT_TRUE(id) << id.error();
    auto shown = notifications->show(Notification{"Hushwave", "Focus started", ""});
    ASSERT_TRUE(shown) << shown.error();
    // Distinct ids, together with the replaces_id of 0 checked below, mean that the second
    // notification does not overwrite the first.
    EXPECT_NE(*id, *shown);

    auto lines = received(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["id"], *id);
    EXPECT_EQ(lines[0]["app_name"], "Hushwave");
    EXPECT_EQ(lines[0]["summary"], "Break ready");
    EXPECT_EQ(lines[0]["body"], "Your focus session ended.");
    EXPECT_EQ(lines[0]["replaces_id"], 0);
    EXPECT_EQ(lines[0]["app_icon"], "hushwave");
    EXPECT_EQ(lines[0]["hints"]["desktop-entry"], "hushwave");
    EXPECT_EQ(lines[1]["summary"], "Focus started");

    // The server's exit is awaited before the service is asked for again; otherwise the check
    // below could still find it on the bus.
    server.kill(SIGTERM);
    EXPECT_EQ(server.wait(), 0);
  }
  EXPECT_FALSE(notifications->service_exists());
  auto refused = notifications->show(Notification{"Hushwave", "Break ready", ""});
  EXPECT_EQ(refused.error(), "No notification service is running on this desktop");
  // Still the two lines from before: the refused notification was not recorded by any server.
  EXPECT_EQ(received(file).size(), 2u);
  fs::remove_all(folder);
}

}  // namespace
