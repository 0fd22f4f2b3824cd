#pragma once

#include <memory>

#include "platform/audio.h"
#include "platform/autostart.h"
#include "platform/byte_stream.h"
#include "platform/global_shortcuts.h"
#include "platform/http_client.h"
#include "platform/install_tree.h"
#include "platform/line_input.h"
#include "platform/main_window.h"
#include "platform/media_player_export.h"
#include "platform/media_session.h"
#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/stream_relay.h"
#include "platform/tree_installer.h"
#include "platform/tray.h"
#include "platform/url_opener.h"

namespace hushwave::platform {

// Interfaces of subsystems still to come; each gets its header with its first backend.
class Encoders;

// Every platform facility the host uses, built once per process by one factory
// (linux/linux_services.h, or sim/sim_services.h for tests) and handed to the subsystems that
// need it. A null slot has no backend on this platform yet: the commands that need it answer
// with an error text instead.
struct Services {
  Services() = default;
  Services(Services&&) = default;
  Services& operator=(Services&&) = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Sound: process taps for capture, and native output.
  std::shared_ptr<audio::ProcessTapBackend> capture;
  std::shared_ptr<audio::OutputHost> output;
  // Bulk bytes to the page, such as captured sound.
  std::shared_ptr<ByteStreams> byte_streams;
  // Network: the http plug-in's client and the loopback stream relay.
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<StreamRelay> stream_relay;
  // The window "main", owned by the GUI runner, which fills this slot once the window exists and
  // before the page loads. Null in headless runs.
  MainWindow* window = nullptr;
  ProcessFacts process;
  std::shared_ptr<LineInput> standard_input;
  std::shared_ptr<UrlOpener> url_opener;
  InstallTree install_tree;
  // Replaces the install tree with an update.
  std::shared_ptr<TreeInstaller> tree_installer;

  // The desktop's media session: its players, the programs a media adapter runs in, browser
  // windows for page titles, and Hushwave's own player.
  std::shared_ptr<MediaSession> media_session;
  std::shared_ptr<ChildRunner> child_runner;
  std::shared_ptr<DesktopWindows> desktop_windows;
  std::shared_ptr<MediaPlayerExport> media_player;

  // Empty until their subsystems land.
  std::shared_ptr<Tray> tray;
  std::shared_ptr<GlobalShortcuts> shortcuts;
  std::shared_ptr<Autostart> autostart;
  std::shared_ptr<Notifications> notifications;
  std::shared_ptr<Encoders> encoders;
};

}  // namespace hushwave::platform
