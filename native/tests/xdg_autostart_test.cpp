// The XDG autostart entry on a real file system, read back by GLib's own desktop-entry code.
#include "platform/linux/xdg_autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using hushwave::platform::linux_glib::AutostartEntry;
using hushwave::platform::linux_glib::desktop_exec_value;
using hushwave::platform::linux_glib::make_xdg_autostart;

// A missing file reads as an empty string, which the launch test relies on while it waits for its
// marker.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class XdgAutostart : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hushwave-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_ = root_ / "config";
    // GLib accepts an entry only when its program exists.
    program_ = root_ / "bin" / "hushwave";
    fs::create_directories(program_.parent_path());
    std::ofstream(program_) << "#!/bin/sh\n";
    fs::permissions(program_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root_); }

  AutostartEntry entry() const { return entry(program_); }
  static AutostartEntry entry(const fs::path& executable) {
    return {"Hushwave", "Lo-fi radio and audio effects desktop app", "hushwave", executable};
  }
  fs::path file() const { return config_ / "autostart" / "hushwave.desktop"; }

  fs::path root_;
  fs::path config_;
  fs::path program_;
};

TEST_F(XdgAutostart, EnableWritesTheEntryDisableRemovesIt) {
  auto autostart = make_xdg_autostart(config_, entry());
  EXPECT_EQ(*autostart->is_enabled(), false);
  ASSERT_TRUE(autostart->enable());
  EXPECT_EQ(*autostart->is_enabled(), true);

  // GLib parses the file on its own, so the test does not depend on the writer's idea of the
  // format.
  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(file().c_str());
  ASSERT_NE(info, nullptr) << read_text(file());
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Hushwave");
  // The temporary path has no reserved characters, so the Exec value equals the plain path without
  // quotes.
  EXPECT_EQ(g_app_info_get_commandline(G_APP_INFO(info)), program_.string());
  g_autofree char* type = g_desktop_app_info_get_string(info, "Type");
  EXPECT_STREQ(type, "Application");

  // Enabling again leaves one entry, not a second one.
  ASSERT_TRUE(autostart->enable());
  // Counts everything in the folder, so a leftover temporary file would fail this as well as a
  // second entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(config_ / "autostart"), fs::directory_iterator()), 1);

  ASSERT_TRUE(autostart->disable());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(*autostart->is_enabled(), false);
  EXPECT_TRUE(autostart->disable()) << "disabling what is off is no error";
}

TEST_F(XdgAutostart, HiddenEntryCountsAsDisabledUntilEnabledAgain) {
  fs::create_directories(file().parent_path());
  // In the autostart format Hidden=true means the entry is to be treated as deleted, so a file
  // that exists is not enough to count as enabled.
  std::ofstream(file()) << "[Desktop Entry]\nType=Application\nName=Hushwave\nExec=/usr/bin/hushwave\nHidden=true\n";
  auto autostart = make_xdg_autostart(config_, entry());
  EXPECT_EQ(*autostart->is_enabled(), false);
  ASSERT_TRUE(autostart->enable());
  EXPECT_EQ(*autostart->is_enabled(), true);
  // Enabling must replace the old content; a Hidden line left behind would keep the entry off.
  EXPECT_EQ(read_text(file()).find("Hidden"), std::string::npos);
}

TEST_F(XdgAutostart, FailuresAreErrorTexts) {
  // The configuration folder is a file: nothing can be written under it.
  std::ofstream(config_) << "not a folder";
  auto autostart = make_xdg_autostart(config_, entry());
  auto enabled = autostart->enable();
  ASSERT_FALSE(enabled);
  EXPECT_NE(enabled.error().find("Could not create " + (config_ / "autostart").string()), std::string::npos)
      << enabled.error();

  // The plain file has to go first, since a folder of the same name cannot be created over it.
  fs::remove(config_);
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << "this is not a key file\n";
  // An entry that cannot be parsed is an error and not "disabled", so the caller can tell damage
  // from a setting.
  auto read = make_xdg_autostart(config_, entry())->is_enabled();
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("Could not read " + file().string()), std::string::npos) << read.error();

  auto unknown = make_xdg_autostart(config_, entry(""))->enable();
  EXPECT_EQ(unknown.error(), "The program's own path is unknown, so it cannot start at login");
}

TEST(DesktopExecValue, QuotesAndEscapesOnlyWhatTheFormatReserves) {
  struct Case {
    const char* path;
    const char* exec;  // empty: refused
  };
  // Spaces and shell characters put the whole path in double quotes, and inside them "$", the
  // quote and the backslash each get a backslash. "%" starts a field code in Exec, so it is
  // doubled, which needs no quotes: "100%" becomes "100%%". A line break and a byte that is not
  // UTF-8 cannot be written and are refused.
  const Case cases[] = {
      {"/usr/bin/hushwave", "/usr/bin/hushwave"},
      {"/opt/My Apps/hushwave", "\"/opt/My Apps/hushwave\""},
      {"/opt/a$b/hushwave", "\"/opt/a\\$b/hushwave\""},
      {"/opt/say \"hi\"/hushwave", "\"/opt/say \\\"hi\\\"/hushwave\""},
      {"/opt/back\\slash/hushwave", "\"/opt/back\\\\slash/hushwave\""},
      {"/opt/100%/hushwave", "/opt/100%%/hushwave"},
      {"/opt/line\nbreak/hushwave", ""},
      {"/opt/\xff/hushwave", ""},
  };
  for (const auto& c : cases) {
    auto exec = desktop_exec_value(c.path);
    // Looks at the first character, so an empty expected text selects the refusal branch.
    if (*c.exec) {
      ASSERT_TRUE(exec) << c.path << ": " << exec.error();
      EXPECT_EQ(*exec, c.exec) << c.path;
    } else {
      EXPECT_FALSE(exec) << c.path;
    }
  }
}

// The strongest reading of the entry: the desktop launches it, and the program at that awkward
// path runs. (No "%" here: GLib looks the program up before it undoes the "%%".)
TEST_F(XdgAutostart, TheDesktopLaunchesTheProgramAtAnAwkwardPath) {
  // Packs the quoting hazards into one name: spaces, a variable, quotes, backticks, a backslash
  // and shell operators. The backslash is followed by a space, so an echo that expands escapes
  // leaves it alone; before an "n" it could turn into a line break.
  auto folder = root_ / "My $HOME \"apps\" `x` \\ (1);&";
  fs::create_directories(folder);
  auto marker = root_ / "launched";
  auto program = folder / "hushwave";
  // The script records the path it was started by. The temporary stream closes at the end of this
  // statement, so the file is complete and no longer open for writing when it is run.
  std::ofstream(program) << "#!/bin/sh\necho \"$0\" > '" << marker.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);

  auto autostart = make_xdg_autostart(config_, entry(program));
  ASSERT_TRUE(autostart->enable());
  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(file().c_str());
  ASSERT_NE(info, nullptr) << read_text(file());
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << error->message;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Launching does not wait for the program. The marker may be missing, or created by the
  // redirection but still empty, and both read as empty text, so the loop goes on until there is
  // content or ten seconds have passed.
  while (read_text(marker).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_text(marker), program.string() + "\n");
}

}  // namespace
