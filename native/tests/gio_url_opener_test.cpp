// The GIO url opener, with a default handler of the test's own installed in private XDG folders.
// Its own executable: GLib reads the XDG folders once per process.
#include "platform/linux/gio_url_opener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GioUrlOpener, HandsTheAddressUntouchedToTheDefaultHandlerOfItsScheme) {
  char pattern[] = "/tmp/hushwave-opener-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  for (const char* dir : {"config", "data/applications", "system-data", "system-config"})
    fs::create_directories(root / dir);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root / "system-data").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root / "system-config").c_str(), 1);

  auto marker = root / "opened";
  auto browser = root / "browser";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << marker.string() << ".tmp' && mv '" << marker.string()
                         << ".tmp' '" << marker.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  std::ofstream(root / "data/applications/hushwave-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser.string()
      << " %u\nMimeType=x-scheme-handler/https;\n";
  std::ofstream(root / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=hushwave-test-browser.desktop\n";

  auto opener = hushwave::platform::linux_glib::make_url_opener();
  // Characters a shell would act on must reach the handler as they are.
  const std::string url = "https://example.org/a?b=1&c=$HOME;echo%20x'\"`id`";
  auto opened = opener->open(url);
  ASSERT_TRUE(opened) << opened.error();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_text(marker), url);

  // No handler for the scheme: GIO's reason comes back as the error.
  auto refused = opener->open("tel:+15551234");
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  fs::remove_all(root);
}

}  // namespace
