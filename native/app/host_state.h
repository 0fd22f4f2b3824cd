#pragma once

#include "capture/engine.h"
#include "output/playback.h"
#include "platform/services.h"
#include "shell/panel_state.h"

namespace hushwave::app {

// The host's long-lived state, one of each per process, built over the platform's services and
// kept by whoever runs the host (main, or a test host) for as long as commands may run.
struct HostState {
  explicit HostState(const platform::Services& services)
      : capture(services.capture, services.process.pid), output(services.output) {}
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  capture::CaptureState capture;
  output::OutputPlaybackState output;
  shell::PanelState panel;
};

}  // namespace hushwave::app
