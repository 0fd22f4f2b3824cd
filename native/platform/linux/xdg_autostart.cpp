/*
 * Switches start at login on and off through one desktop entry on disk, which holds all the
 * changing state, so each call reads or changes the file afresh. Enabling first turns the
 * program's path into an Exec value, and a path that cannot be expressed stops it before the disk
 * is touched. GLib key files do the formatting and parsing, and their errors come back as failure
 * text.
 */
#include "platform/linux/xdg_autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace hushwave::platform::linux_glib {
namespace {

constexpr std::string_view kGroup = "Desktop Entry";
// One of these in the path means the whole Exec value gets quoted; % is absent because doubling it
// is enough.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Takes ownership of the error and frees it, so the caller must not touch the pointer afterwards.
std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

struct KeyFileDeleter {
  void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(std::filesystem::path config_dir, AutostartEntry entry)
      : folder_(std::move(config_dir) / "autostart"), file_(folder_ / "hushwave.desktop"), entry_(std::move(entry)) {}

  Status enable() override {
    auto exec = desktop_exec_value(entry_.executable.string());
    if (!exec) return fail(exec.error());
    KeyFilePtr keys(g_key_file_new());
    const char* group = kGroup.data();
    g_key_file_set_string(keys.get(), group, "Type", "Application");
    g_key_file_set_string(keys.get(), group, "Name", entry_.name.c_str());
    g_key_file_set_string(keys.get(), group, "Comment", entry_.comment.c_str());
    g_key_file_set_string(keys.get(), group, "Icon", entry_.icon.c_str());
    g_key_file_set_string(keys.get(), group, "Exec", exec->c_str());
    g_key_file_set_boolean(keys.get(), group, "Terminal", FALSE);
    g_key_file_set_boolean(keys.get(), group, "X-GNOME-Autostart-enabled", TRUE);
    if (g_mkdir_with_parents(folder_.c_str(), 0700) != 0) {
      return fail("Could not create " + folder_.string() + ": " + std::strerror(errno));
    }
    gsize length = 0;
    gchar* data = g_key_file_to_data(keys.get(), &length, nullptr);
    GError* error = nullptr;
    // Written to a temporary file and renamed, so a login never reads half an entry.
    bool written = g_file_set_contents(file_.c_str(), data, static_cast<gssize>(length), &error);
    g_free(data);
    if (!written) return fail("Could not write " + file_.string() + ": " + take_message(error));
    return {};
  }

  Status disable() override {
    // An entry that is already gone counts as disabled, so disabling twice succeeds.
    if (g_remove(file_.c_str()) != 0 && errno != ENOENT) {
      return fail("Could not remove " + file_.string() + ": " + std::strerror(errno));
    }
    return {};
  }

  Result<bool> is_enabled() override {
    KeyFilePtr keys(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(keys.get(), file_.c_str(), G_KEY_FILE_NONE, &error)) {
      if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
        g_error_free(error);
        return false;
      }
      return fail("Could not read " + file_.string() + ": " + take_message(error));
    }
    // Hidden=true is how a desktop entry is switched off while it stays in place.
    bool hidden = g_key_file_get_boolean(keys.get(), kGroup.data(), "Hidden", nullptr);
    // A missing Hidden key reads as FALSE, which GLib's getter returns on error, so the entry
    // written by enable() counts as enabled.
    return !hidden;
  }

 private:
  // Must stay declared before file_, whose initialiser reads it.
  std::filesystem::path folder_;
  std::filesystem::path file_;
  AutostartEntry entry_;
};

}  // namespace

Result<std::string> desktop_exec_value(const std::string& executable) {
  if (executable.empty()) return fail("The program's own path is unknown, so it cannot start at login");
  if (!g_utf8_validate(executable.data(), static_cast<gssize>(executable.size()), nullptr)) {
    return fail("The program's path is not UTF-8, so a desktop entry cannot hold it");
  }
  // Unsigned, since a signed char would make UTF-8 bytes such as 0xC3 negative and so wrongly
  // below 0x20.
  for (unsigned char c : executable) {
    if (c < 0x20 || c == 0x7f) return fail("The program's path holds a control character, so it cannot start at login");
  }
  bool quote = executable.find_first_of(kReserved) != std::string::npos;
  std::string value = quote ? "\"" : "";
  for (char c : executable) {
    if (c == '%') {
      value += "%%";  // a lone % would start a field code
      continue;
    }
    // Inside quotes these four need a backslash: /opt/a$b becomes "/opt/a\$b". The key file writer
    // then doubles that backslash in the file, and parsing the string undoes it.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) value += '\\';
    value += c;
  }
  if (quote) value += '"';
  return value;
}

std::unique_ptr<Autostart> make_xdg_autostart(std::filesystem::path config_dir, AutostartEntry entry) {
  return std::make_unique<XdgAutostart>(std::move(config_dir), std::move(entry));
}

}  // namespace hushwave::platform::linux_glib
