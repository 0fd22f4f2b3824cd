/*
 * Turns the first termination signal into a single callback on the main loop. catch_once() arms
 * one GLib source per signal, and whichever fires first disarms them all before the handler runs,
 * so a second signal meets its default action.
 */
#include "platform/linux/glib_termination_signals.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <array>
#include <utility>

namespace hushwave::platform::linux_glib {
namespace {

class GlibTerminationSignals final : public TerminationSignals {
 public:
  ~GlibTerminationSignals() override { release(); }

  void catch_once(std::function<void(int signal_number)> on_signal) override {
    release();
    on_signal_ = std::move(on_signal);
    for (auto& watch : watches_) {
      // One the process was started ignoring (nohup, a background job) stays ignored.
      struct sigaction current {};
      if (sigaction(watch.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      watch.owner = this;
      // GLib keeps this pointer into watches_, so the sources must be gone before the object is;
      // the destructor sees to that.
      watch.source = g_unix_signal_add(watch.number, &GlibTerminationSignals::caught, &watch);
    }
  }

 private:
  struct Watch {
    int number;
    GlibTerminationSignals* owner = nullptr;
    guint source = 0;
  };

  static gboolean caught(gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    auto& self = *watch.owner;
    const int number = watch.number;
    // Removing the last source of a signal gives it back its default action in GLib.
    watch.source = 0;
    // The source being dispatched was zeroed above, so this removes just the others; the return
    // value removes that one.
    self.release();
    // Emptied before the call, so the handler may arm a new catch.
    if (auto handler = std::exchange(self.on_signal_, nullptr)) handler(number);
    return G_SOURCE_REMOVE;
  }

  void release() {
    for (auto& watch : watches_) {
      if (watch.source != 0) g_source_remove(std::exchange(watch.source, 0u));
    }
  }

  std::array<Watch, 3> watches_{{{SIGINT}, {SIGTERM}, {SIGHUP}}};
  std::function<void(int)> on_signal_;
};

}  // namespace

std::unique_ptr<TerminationSignals> make_termination_signals() { return std::make_unique<GlibTerminationSignals>(); }

}  // namespace hushwave::platform::linux_glib
