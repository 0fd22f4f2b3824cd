/*
 * Builds the set of Linux backends that the rest of the program reaches through one Services
 * value. Each slot is filled by its factory, except that the process id is read directly and the
 * install tree is worked out here. Order matters in two places: the PulseAudio connection comes
 * before the two audio backends that share it, and the install tree before the autostart entry
 * that needs its path.
 */
#include "platform/linux/linux_services.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/linux/archive_tree_installer.h"
#include "platform/linux/child_runner.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/gio_url_opener.h"
#include "platform/linux/mpris_player_export.h"
#include "platform/linux/mpris_session.h"
#include "platform/linux/network.h"
#include "platform/linux/pulse_capture.h"
#include "platform/linux/pulse_output.h"
#include "platform/linux/socket_byte_stream.h"
#include "platform/linux/stdin_line_input.h"
#include "platform/linux/x11_desktop_windows.h"
#include "platform/linux/xdg_autostart.h"

namespace hushwave::platform::linux_host {
namespace {

// Finds the running binary through /proc/self/exe and decides whether it could be replaced in
// place. A binary in /opt/hushwave that an ordinary user may run but not write still gets its path
// returned, with writable false.
InstallTree find_install_tree() {
  std::error_code unknown;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", unknown);
  if (unknown) return {};
  // Replacing the program is a rename of its folder: the folder must be its own and this user's
  // to write, and so must the folder around it.
  auto folder = executable.parent_path();
  // All four checks must pass. The marker file shows that the folder holds this program alone;
  // without it, a binary in a shared folder such as ~/bin would count as replaceable and its
  // neighbours would move with it.
  bool writable = access(executable.c_str(), W_OK) == 0 && access(folder.c_str(), W_OK) == 0 &&
                  access(folder.parent_path().c_str(), W_OK) == 0 &&
                  access((folder / kInstallTreeMarker).c_str(), F_OK) == 0;
  return {executable.string(), writable};
}

}  // namespace

Services make_linux_services() {
  Services services;
  // Capture and output each hold a reference, so the connection lives as long as the longer-lived
  // of the two.
  auto connection = std::make_shared<linux_pulse::PulseConnection>();
  services.capture = std::make_shared<linux_pulse::PulseCapture>(connection);
  services.output = std::make_shared<linux_pulse::PulseOutput>(connection);
  services.byte_streams = make_socket_byte_streams();
  services.http = linux_soup::make_http_client();
  services.stream_relay = linux_soup::make_stream_relay();
  services.process.pid = static_cast<int>(getpid());
  services.standard_input = linux_glib::make_stdin_line_input();
  services.url_opener = linux_glib::make_url_opener();
  services.notifications = linux_glib::make_dbus_notifications();
  services.media_session = linux_glib::make_mpris_session();
  services.child_runner = make_child_runner();
  services.desktop_windows = linux_x11::make_x11_desktop_windows();
  services.media_player = linux_glib::make_mpris_player_export();
  services.install_tree = find_install_tree();
  services.tree_installer = linux_host::make_tree_installer();
  // The login entry starts this very binary; an unknown path leaves it empty, and enabling says so.
  services.autostart =
      linux_glib::make_xdg_autostart(g_get_user_config_dir(), {.name = "Hushwave",
                                                               .comment = "Lo-fi radio and audio effects desktop app",
                                                               .icon = "hushwave",
                                                               .executable = services.install_tree.executable});
  return services;
}

}  // namespace hushwave::platform::linux_host
