/*
 * Turns PulseAudio's callback-based API into blocking calls for threads that hold the connection's
 * lock. A query gets a connected context from ready(), starts an operation that points at a Call
 * record on its own stack, and sleeps in wait(); the callback fills the record on the mainloop
 * thread, sets done and signals. The context is made on first need and rebuilt when it is no
 * longer ready, so a query can reconnect by itself. Failures to connect or to get an answer leave
 * a code in last_error_. Sink-input events take a separate path, through on_event() to the stored
 * handler.
 */
#include "platform/linux/pulse_connection.h"

#include <charconv>

namespace hushwave::platform::linux_pulse {
namespace {

// Copies the whole list, because the library's info structs are valid only while their callback
// runs. A key whose value is not text yields null from pa_proplist_gets and is skipped.
Props to_props(const pa_proplist* list) {
  Props props;
  void* state = nullptr;
  while (const char* key = pa_proplist_iterate(list, &state)) {
    if (const char* value = pa_proplist_gets(list, key)) props[key] = value;
  }
  return props;
}

// The state of one synchronous call, filled by its callback on the mainloop thread.
template <typename T>
struct Call {
  // Lets a C callback, which gets a single user pointer, reach signal().
  PulseConnection* connection;
  T result{};
  // Tells an answer apart from a wakeup meant for something else, and from an operation that ended
  // without one.
  bool done = false;
  bool ok = true;
};

// PulseAudio calls this once per entry with eol 0, then once more with no info and a nonzero eol.
// Three sinks make four calls: three push a result, and the fourth sets done and wakes the waiter.
template <typename T, typename Info, typename Convert>
void list_callback(pa_context*, const Info* info, int eol, void* raw, Convert convert) {
  auto* call = static_cast<Call<std::vector<T>>*>(raw);
  // A negative eol is a server error. It is nonzero too, so the block below still sets done and
  // the waiter is released.
  if (eol < 0) call->ok = false;
  if (info) call->result.push_back(convert(*info));
  if (eol) {
    call->done = true;
    call->connection->signal();
  }
}

ClientInfo convert_client(const pa_client_info& i) { return {i.index, to_props(i.proplist)}; }
SinkInputInfo convert_input(const pa_sink_input_info& i) {
  return {i.index, i.client, i.sink, i.corked != 0, to_props(i.proplist)};
}
// The server may send no name or description; building a std::string from null is undefined, so
// null becomes an empty string.
SinkInfo convert_sink(const pa_sink_info& i) {
  return {i.index,       i.name ? i.name : "", i.description ? i.description : "",
          i.sample_spec, i.owner_module,       to_props(i.proplist)};
}

// Shared by the calls that answer only yes or no. The cast requires that they pass a Call<bool>.
void success_callback(pa_context*, int success, void* raw) {
  auto* call = static_cast<Call<bool>*>(raw);
  call->result = success != 0;
  call->done = true;
  call->connection->signal();
}

}  // namespace

// Accepts a value only if the whole string is a number: "123" gives 123, while "12a" stops before
// its end and gives nullopt. An empty or out-of-range value fails through the error code.
std::optional<int> prop_int(const Props& props, const std::string& key) {
  auto it = props.find(key);
  if (it == props.end()) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (error != std::errc() || end != it->second.data() + it->second.size()) return std::nullopt;
  return value;
}

// An empty value counts as missing, so callers have one case to check.
std::optional<std::string> prop(const Props& props, const std::string& key) {
  auto it = props.find(key);
  if (it == props.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// Starts only the loop thread. No server is contacted until the first ready().
PulseConnection::PulseConnection() : mainloop_(pa_threaded_mainloop_new()) {
  pa_threaded_mainloop_set_name(mainloop_.get(), "hushwave-pulse");
  pa_threaded_mainloop_start(mainloop_.get());
}

PulseConnection::~PulseConnection() {
  {
    // The loop thread may be using the context, so it is released under the lock. The inner scope
    // ends the lock before the mainloop is stopped.
    Lock lock(*this);
    context_.reset();
  }
  // Stopping joins the loop thread, which needs the lock to finish; holding it here would
  // deadlock.
  mainloop_.reset();
}

std::string PulseConnection::last_error_text() const { return pa_strerror(last_error_); }

void PulseConnection::note_error(pa_context* c) {
  // No context is reported as a refused connection. A code of 0 after a failure becomes
  // PA_ERR_UNKNOWN, so the text does not read as success.
  int error = c ? pa_context_errno(c) : PA_ERR_CONNECTIONREFUSED;
  last_error_ = error ? error : PA_ERR_UNKNOWN;
}

// Carries no state itself: the sleepers wake and read the context's state again.
void PulseConnection::on_state(pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); }

void PulseConnection::on_event(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  if (connection->events_) connection->events_(c, type, index);
}

pa_context* PulseConnection::ready(Lock& lock) {
  if (context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY) return context_.get();
  // ContextFree clears the callbacks before it disconnects, so the old context reports nothing
  // here. Pointers from an earlier ready() must not be used after this.
  context_.reset();
  std::unique_ptr<pa_proplist, decltype(&pa_proplist_free)> props(pa_proplist_new(), &pa_proplist_free);
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, "Hushwave");
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, HUSHWAVE_APP_ID);
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ICON_NAME, "hushwave");
  context_.reset(pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_.get()), "Hushwave", props.get()));
  if (!context_) {
    last_error_ = PA_ERR_INTERNAL;
    return nullptr;
  }
  // Both callbacks are set before connecting, so no state change can pass without a signal.
  pa_context_set_state_callback(context_.get(), &PulseConnection::on_state, this);
  pa_context_set_subscribe_callback(context_.get(), &PulseConnection::on_event, this);
  // No autospawn: a missing server must be reported, not started behind the user's back.
  if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    note_error(context_.get());
    context_.reset();
    return nullptr;
  }
  // Sleeping gives up the lock, and a signal may belong to another operation, so the state is read
  // afresh on each round.
  for (;;) {
    auto state = pa_context_get_state(context_.get());
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      note_error(context_.get());
      context_.reset();
      return nullptr;
    }
    wait_signal(lock);
  }
  // A subscription belongs to one context, so a reconnect has to ask again. The answer is not
  // awaited; the unref only drops our reference to the operation.
  if (events_) {
    if (auto* op = pa_context_subscribe(context_.get(), PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }
  return context_.get();
}

void PulseConnection::set_event_handler(Lock& lock, EventHandler handler) {
  // Stored before ready(), so even if connecting fails now, a later successful ready() subscribes
  // for it.
  events_ = std::move(handler);
  if (auto* c = ready(lock)) {
    // Needed when the context was already open, since ready() then returns early without
    // subscribing. After a fresh connect it only sets the same mask again.
    if (auto* op = pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) pa_operation_unref(op);
  }
}

// Takes over the caller's reference to op and drops it on return. A null op means that the request
// could not be started.
bool PulseConnection::wait(Lock& lock, pa_operation* op, bool* done) {
  if (!op) {
    note_error(context_.get());
    return false;
  }
  while (!*done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) wait_signal(lock);
  // False here means that the operation was cancelled, as when the connection is lost; on_state()
  // gives the signal that ends the sleep.
  bool finished = *done;
  pa_operation_unref(op);
  if (!finished) note_error(context_.get());
  return finished;
}

std::optional<std::vector<ClientInfo>> PulseConnection::clients(Lock& lock) {
  auto* c = ready(lock);
  if (!c) return std::nullopt;
  // The callback writes into this stack record. That works because wait() does not return while
  // the operation is still running. A server without clients gives an empty vector, not nullopt.
  Call<std::vector<ClientInfo>> call{this};
  auto* op = pa_context_get_client_info_list(
      c,
      [](pa_context* ctx, const pa_client_info* i, int eol, void* raw) {
        list_callback<ClientInfo>(ctx, i, eol, raw, convert_client);
      },
      &call);
  if (!wait(lock, op, &call.done) || !call.ok) return std::nullopt;
  return std::move(call.result);
}

std::optional<ClientInfo> PulseConnection::client(Lock& lock, std::uint32_t index) {
  auto* c = ready(lock);
  if (!c) return std::nullopt;
  Call<std::vector<ClientInfo>> call{this};
  // A lookup of one index answers like a list, with one entry and then the end, so the list
  // callback serves here too.
  auto* op = pa_context_get_client_info(
      c, index,
      [](pa_context* ctx, const pa_client_info* i, int eol, void* raw) {
        list_callback<ClientInfo>(ctx, i, eol, raw, convert_client);
      },
      &call);
  // An unknown index comes back as an error and clears ok; the empty check guards front().
  if (!wait(lock, op, &call.done) || !call.ok || call.result.empty()) return std::nullopt;
  return std::move(call.result.front());
}

std::optional<std::vector<SinkInputInfo>> PulseConnection::sink_inputs(Lock& lock) {
  auto* c = ready(lock);
  if (!c) return std::nullopt;
  Call<std::vector<SinkInputInfo>> call{this};
  auto* op = pa_context_get_sink_input_info_list(
      c,
      [](pa_context* ctx, const pa_sink_input_info* i, int eol, void* raw) {
        list_callback<SinkInputInfo>(ctx, i, eol, raw, convert_input);
      },
      &call);
  if (!wait(lock, op, &call.done) || !call.ok) return std::nullopt;
  return std::move(call.result);
}

std::optional<SinkInputInfo> PulseConnection::sink_input(Lock& lock, std::uint32_t index) {
  auto* c = ready(lock);
  if (!c) return std::nullopt;
  Call<std::vector<SinkInputInfo>> call{this};
  auto* op = pa_context_get_sink_input_info(
      c, index,
      [](pa_context* ctx, const pa_sink_input_info* i, int eol, void* raw) {
        list_callback<SinkInputInfo>(ctx, i, eol, raw, convert_input);
      },
      &call);
  if (!wait(lock, op, &call.done) || !call.ok || call.result.empty()) return std::nullopt;
  return std::move(call.result.front());
}

std::optional<std::vector<SinkInfo>> PulseConnection::sinks(Lock& lock) {
  auto* c = ready(lock);
  if (!c) return std::nullopt;
  Call<std::vector<SinkInfo>> call{this};
  auto* op = pa_context_get_sink_info_list(
      c,
      [](pa_context* ctx, const pa_sink_info* i, int eol, void* raw) {
        list_callback<SinkInfo>(ctx, i, eol, raw, convert_sink);
      },
      &call);
  if (!wait(lock, op, &call.done) || !call.ok) return std::nullopt;
  return std::move(call.result);
}

std::optional<std::string> PulseConnection::default_sink(Lock& lock) {
  auto* c = ready(lock);
  if (!c) return std::nullopt;
  // The optional inside tells "no server info" (nullopt) from "no default sink set" (an empty
  // string).
  Call<std::optional<std::string>> call{this};
  auto* op = pa_context_get_server_info(
      c,
      [](pa_context*, const pa_server_info* i, void* raw) {
        auto* call = static_cast<Call<std::optional<std::string>>*>(raw);
        if (i) call->result = i->default_sink_name ? i->default_sink_name : "";
        call->done = true;
        call->connection->signal();
      },
      &call);
  if (!wait(lock, op, &call.done)) return std::nullopt;
  return call.result;
}

std::optional<std::uint32_t> PulseConnection::load_module(Lock& lock, const std::string& name,
                                                          const std::string& args) {
  auto* c = ready(lock);
  if (!c) return std::nullopt;
  // Starts at the value the server also uses for a failed load, so the check below covers both.
  Call<std::uint32_t> call{this, PA_INVALID_INDEX};
  auto* op = pa_context_load_module(
      c, name.c_str(), args.c_str(),
      [](pa_context*, std::uint32_t index, void* raw) {
        auto* call = static_cast<Call<std::uint32_t>*>(raw);
        call->result = index;
        call->done = true;
        call->connection->signal();
      },
      &call);
  if (!wait(lock, op, &call.done)) return std::nullopt;
  // The operation finished, so wait() recorded no error; the server's reason is fetched here. A
  // valid index is what unload_module() takes later.
  if (call.result == PA_INVALID_INDEX) {
    note_error(c);
    return std::nullopt;
  }
  return call.result;
}

bool PulseConnection::unload_module(Lock& lock, std::uint32_t index) {
  auto* c = ready(lock);
  if (!c) return false;
  Call<bool> call{this};
  auto* op = pa_context_unload_module(c, index, success_callback, &call);
  // False covers both no answer and a refusal by the server.
  return wait(lock, op, &call.done) && call.result;
}

bool PulseConnection::move_sink_input(Lock& lock, std::uint32_t input, const std::string& sink) {
  auto* c = ready(lock);
  if (!c) return false;
  Call<bool> call{this};
  auto* op = pa_context_move_sink_input_by_name(c, input, sink.c_str(), success_callback, &call);
  return wait(lock, op, &call.done) && call.result;
}

bool PulseConnection::suspend_sink(Lock& lock, const std::string& sink, bool suspend) {
  auto* c = ready(lock);
  if (!c) return false;
  Call<bool> call{this};
  auto* op = pa_context_suspend_sink_by_name(c, sink.c_str(), suspend ? 1 : 0, success_callback, &call);
  return wait(lock, op, &call.done) && call.result;
}

bool PulseConnection::set_default_sink(Lock& lock, const std::string& sink) {
  auto* c = ready(lock);
  if (!c) return false;
  Call<bool> call{this};
  auto* op = pa_context_set_default_sink(c, sink.c_str(), success_callback, &call);
  return wait(lock, op, &call.done) && call.result;
}

}  // namespace hushwave::platform::linux_pulse
