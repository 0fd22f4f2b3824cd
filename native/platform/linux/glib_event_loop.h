#pragma once

#include <glib.h>

#include <memory>

#include "platform/event_loop.h"

namespace hushwave::platform::linux_glib {

// The GLib default main context: GTK's loop in the app, a bare GMainLoop in headless runs.
class GlibEventLoop final : public EventLoop {
 public:
  GlibEventLoop();
  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  int run() override;
  void quit(int exit_code = 0) override;

 private:
  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop_;
  int exit_code_ = 0;
};

}  // namespace hushwave::platform::linux_glib
