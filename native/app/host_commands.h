#pragma once

#include "bridge/dispatcher.h"
#include "capture/engine.h"
#include "output/playback.h"
#include "platform/audio.h"
#include "platform/event_loop.h"
#include "platform/http_client.h"
#include "platform/main_window.h"
#include "platform/stream_relay.h"
#include "shell/panel_state.h"

namespace hushwave::app {

// What the host's commands act on. Lives for the process.
struct HostContext {
  explicit HostContext(platform::EventLoop& l) : loop(l) {}

  platform::EventLoop& loop;
  platform::MainWindow* window = nullptr;  // null when headless
  // The host's two state objects come first: every command and plug-in may reach them.
  platform::audio::Backends audio = platform::audio::make_backends();
  capture::CaptureState capture{audio.capture};
  output::OutputPlaybackState output{audio.output};
  shell::PanelState panel;

  // Network: null where the build has no backend (their commands then say so).
  platform::HttpClient* http_client = nullptr;
  platform::StreamRelay* stream_relay = nullptr;
  std::string config_service_url;  // empty: manifest refresh disabled
};

// Every host command and plug-in command, on the one dispatcher both transports use.
void register_host_commands(bridge::Dispatcher& dispatcher, HostContext& context);

}  // namespace hushwave::app
