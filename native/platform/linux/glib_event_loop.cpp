#include "platform/linux/glib_event_loop.h"

#include <algorithm>

namespace hushwave::platform::linux_glib {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

// GLib counts a timeout in a guint of milliseconds (about 49.7 days): a longer one is waited in
// slices rather than wrapped round to a short one.
void add_timeout(std::chrono::milliseconds delay, Task task) {
  constexpr std::chrono::milliseconds kLongest{G_MAXUINT};
  auto slice = std::clamp(delay, std::chrono::milliseconds::zero(), kLongest);
  if (delay > kLongest) {
    task = [rest = delay - kLongest, task = std::move(task)]() mutable { add_timeout(rest, std::move(task)); };
  }
  auto source = std::unique_ptr<GSource, decltype(&g_source_unref)>(
      g_timeout_source_new(static_cast<guint>(slice.count())), &g_source_unref);
  g_source_set_callback(source.get(), run_task, std::make_unique<Task>(std::move(task)).release(), destroy_task);
  g_source_attach(source.get(), nullptr);
}

}  // namespace

GlibEventLoop::GlibEventLoop() : loop_(g_main_loop_new(nullptr, FALSE), &g_main_loop_unref) {}

void GlibEventLoop::post(std::function<void()> task) {
  // Sources of equal priority dispatch in attach order, which keeps posts ordered. (An invoke
  // would run at once on the loop's own thread and break that order.)
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, std::make_unique<Task>(std::move(task)).release(), destroy_task);
}

void GlibEventLoop::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  add_timeout(delay, std::move(task));
}

int GlibEventLoop::run() {
  g_main_loop_run(loop_.get());
  return exit_code_;
}

void GlibEventLoop::quit(int exit_code) {
  exit_code_ = exit_code;
  g_main_loop_quit(loop_.get());
}

}  // namespace hushwave::platform::linux_glib
