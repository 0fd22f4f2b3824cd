#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One connection to the sound server: a pa_threaded_mainloop and its context. Synchronous
// queries are made from command threads with the mainloop lock held (`Lock`); callbacks run on
// the mainloop's own thread and never wait.
namespace hushwave::platform::linux_pulse {

using Props = std::map<std::string, std::string>;

struct ClientInfo {
  std::uint32_t index = 0;
  Props props;
};

struct SinkInputInfo {
  std::uint32_t index = 0;
  std::uint32_t client = PA_INVALID_INDEX;
  std::uint32_t sink = PA_INVALID_INDEX;
  bool corked = false;
  Props props;
};

struct SinkInfo {
  std::uint32_t index = 0;
  std::string name;
  std::string description;
  pa_sample_spec spec{};
  std::uint32_t owner_module = PA_INVALID_INDEX;
  Props props;
};

std::optional<int> prop_int(const Props& props, const std::string& key);
std::optional<std::string> prop(const Props& props, const std::string& key);

class PulseConnection {
 public:
  PulseConnection();
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  class Lock {
   public:
    explicit Lock(PulseConnection& c) : c_(c) { pa_threaded_mainloop_lock(c_.mainloop_.get()); }
    ~Lock() { pa_threaded_mainloop_unlock(c_.mainloop_.get()); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    PulseConnection& c_;
  };

  // With the lock held: a ready context (connecting or reconnecting first), or null.
  pa_context* ready(Lock&);
  int last_error() const { return last_error_; }
  std::string last_error_text() const;

  // With the lock held; each waits for the server's answer. nullopt / false on failure.
  std::optional<std::vector<ClientInfo>> clients(Lock&);
  std::optional<ClientInfo> client(Lock&, std::uint32_t index);
  std::optional<std::vector<SinkInputInfo>> sink_inputs(Lock&);
  std::optional<SinkInputInfo> sink_input(Lock&, std::uint32_t index);
  std::optional<std::vector<SinkInfo>> sinks(Lock&);
  std::optional<std::string> default_sink(Lock&);
  std::optional<std::uint32_t> load_module(Lock&, const std::string& name, const std::string& args);
  bool unload_module(Lock&, std::uint32_t index);
  bool move_sink_input(Lock&, std::uint32_t input, const std::string& sink);
  bool set_default_sink(Lock&, const std::string& sink);
  bool suspend_sink(Lock&, const std::string& sink, bool suspend);
  // Waits for an operation started by the caller; false when it failed.
  bool wait(Lock&, pa_operation* op, bool* success);
  void wait_signal(Lock&) { pa_threaded_mainloop_wait(mainloop_.get()); }
  void signal() { pa_threaded_mainloop_signal(mainloop_.get(), 0); }
  // The mainloop thread delivers audio: what may block (files, /proc) checks it is not there.
  bool in_loop_thread() const { return pa_threaded_mainloop_in_thread(mainloop_.get()) != 0; }

  // Sink-input events, delivered on the mainloop thread with the lock held; they must not block.
  using EventHandler = std::function<void(pa_context*, pa_subscription_event_type_t, std::uint32_t)>;
  void set_event_handler(Lock&, EventHandler handler);

 private:
  static void on_state(pa_context* c, void* self);
  static void on_event(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* self);
  void note_error(pa_context* c);

  struct MainloopFree {
    void operator()(pa_threaded_mainloop* m) const {
      pa_threaded_mainloop_stop(m);
      pa_threaded_mainloop_free(m);
    }
  };
  struct ContextFree {
    void operator()(pa_context* c) const {
      pa_context_set_state_callback(c, nullptr, nullptr);
      pa_context_set_subscribe_callback(c, nullptr, nullptr);
      pa_context_disconnect(c);
      pa_context_unref(c);
    }
  };
  std::unique_ptr<pa_threaded_mainloop, MainloopFree> mainloop_;
  std::unique_ptr<pa_context, ContextFree> context_;
  EventHandler events_;
  int last_error_ = PA_ERR_CONNECTIONREFUSED;
};

}  // namespace hushwave::platform::linux_pulse
