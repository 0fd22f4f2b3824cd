/*
 * Checks that the detach and attach commands flip a flag and make matching calls on the main
 * window. Commands go in by name through a TestHost, and a recording window shows which calls came
 * out and in which order.
 */
#include <gtest/gtest.h>

#include "test_host.h"

namespace {

// Stores a word for each call that changes the window, so a test can compare the whole sequence.
// is_visible is a fixed answer and leaves no record.
struct RecordingWindow : hushwave::platform::MainWindow {
  std::vector<std::string> calls;
  void show() override { calls.push_back("show"); }
  void hide() override { calls.push_back("hide"); }
  bool is_visible() const override { return false; }
  void set_keep_above(bool on) override { calls.push_back(on ? "above" : "normal"); }
  void set_skip_taskbar(bool on) override { calls.push_back(on ? "skip-taskbar" : "taskbar"); }
};

}  // namespace

TEST(WindowCommands, DetachAndAttachChangeTheFlagAndTheWindowInOrder) {
  RecordingWindow window;
  hushwave::testing::TestHost host(&window);
  EXPECT_EQ(host.call("is_window_detached").value, false);
  EXPECT_TRUE(host.call("detach_window").value.is_null());
  EXPECT_EQ(host.call("is_window_detached").value, true);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"normal", "taskbar"}));
  host.call("attach_window");
  EXPECT_EQ(host.call("is_window_detached").value, false);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"normal", "taskbar", "above", "skip-taskbar"}));
}

TEST(WindowCommands, WithoutAWindowOnlyTheFlagChanges) {
  hushwave::testing::TestHost host;
  EXPECT_TRUE(host.call("detach_window").ok);
  EXPECT_EQ(host.call("is_window_detached").value, true);
}

TEST(WindowCommands, FollowTheWindowSlotAsTheGuiFillsAndEmptiesIt) {
  hushwave::testing::TestHost host;  // registered while the slot is empty, as in the app
  RecordingWindow window;
  // The commands must read the slot at each call; a pointer copied at registration would still be
  // null here.
  host.services.window = &window;
  host.call("detach_window");
  EXPECT_EQ(window.calls, (std::vector<std::string>{"normal", "taskbar"}));
  host.services.window = nullptr;
  EXPECT_TRUE(host.call("attach_window").ok);
  // Still the two calls from detaching: attaching with an empty slot changed only the flag.
  EXPECT_EQ(window.calls.size(), 2u);
  EXPECT_EQ(host.call("is_window_detached").value, false);
}
