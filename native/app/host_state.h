#pragma once

#include <atomic>

#include "capture/engine.h"
#include "output/playback.h"
#include "platform/services.h"
#include "shell/global_shortcut_plugin.h"
#include "shell/panel_controller.h"
#include "shell/panel_state.h"

namespace hushwave::app {

// The host's long-lived state, one of each per process, built over the platform's services and
// kept by whoever runs the host (main, or a test host) for as long as commands may run.
struct HostState {
  explicit HostState(const platform::Services& services)
      : capture(services.capture, services.process.pid),
        output(services.output),
        panel_controller(panel, services.window),
        shortcuts(services.shortcuts) {}
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  capture::CaptureState capture;
  output::OutputPlaybackState output;
  shell::PanelState panel;
  shell::PanelController panel_controller;
  shell::ShortcutRegistry shortcuts;
  // Set by process|restart: the runner starts the same program again once the loop has ended.
  std::atomic<bool> restart_requested{false};
};

}  // namespace hushwave::app
