/*
 * Captures what other programs play by moving their streams to a null sink and reading that sink's
 * monitor. create_process_tap loads the sink, writes a journal, connects the reader and moves the
 * matching streams; a follower thread then takes new streams and repeats moves that did not
 * settle. An aggregate directs a tap's reader to one IO procedure. Ending a tap, or recovering one
 * whose owner died, sends the streams back before the sink is unloaded. The connection's lock
 * guards taps, aggregates and queues; journal_mutex_ is taken before that lock, never while
 * holding it.
 */
#include "platform/linux/pulse_capture.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "platform/linux/app_lookup.h"
#include "platform/linux/audio_exclusions.h"
#include "platform/linux/pipewire_targets.h"

namespace hushwave::platform::linux_pulse {
namespace {

using audio::ObjectId;

// Marks a sink as a tap and names the process that made it; foreign_taps and the recovery
// recognise taps by it.
constexpr const char* kOwnerProp = "hushwave.tap.owner_pid";
// Kept on the sink itself, so the recovery knows the real default even without a journal.
constexpr const char* kPreviousDefaultProp = "hushwave.tap.previous_default";
constexpr const char* kPidProp = "application.process.id";
// On PipeWire: a stream's node, and the sink its program asked for.
constexpr const char* kNodeProp = "object.id";
constexpr const char* kOwnTargetProp = "target.object";
constexpr const char* kAnotherCapture = "Another Hushwave is already capturing audio.";

// Empty when the file cannot be opened, for instance because the process is gone. Files in /proc
// report no size, so the text is read to its end as a stream.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// -1 when the process is gone or the line cannot be parsed. From "812 (a) b) S 640" the scan
// starts behind the last parenthesis and yields 640.
int parent_of(int pid) {
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself contain ") ", so look for the last one.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  int parent = -1;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) return -1;
  return parent;
}

std::string basename_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The exe link is preferred; for a process whose link may not be read, the first word of the
// command line stands in. Nothing is returned when both are missing.
std::optional<std::string> binary_of(int pid) {
  char target[4096];
  auto n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    auto name = basename_of(std::string(target, static_cast<std::size_t>(n)));
    // A binary rebuilt while it runs still is the same program.
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    return name;
  }
  auto cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  auto first = cmdline.substr(0, cmdline.find('\0'));
  if (first.empty()) return std::nullopt;
  return basename_of(first);
}

// PipeWire carries out a move a moment after it answers, and now and then not at all: a stream
// is watched until it is where it was sent, and sent again meanwhile.
constexpr auto kSettleTime = std::chrono::seconds(2);
// Within the settle time of 2 s, this allows at most seven repeated moves for a stream.
constexpr auto kAskAgainAfter = std::chrono::milliseconds(250);
constexpr auto kSettlePoll = std::chrono::milliseconds(10);

// Signal 0 only tests for existence. EPERM means that the process exists but belongs to someone
// else, so only ESRCH counts as dead. Zero and negative values would address process groups and
// are excluded.
bool process_alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

// A tap's owner still holds it: alive, and not a stranger that got the pid after the owner died.
// Reads /proc, so never with the mainloop lock held.
bool owner_live(int owner, int own_pid) {
  if (!process_alive(owner)) return false;
  auto theirs = binary_of(owner);
  auto ours = binary_of(own_pid);
  return !theirs || !ours || *theirs == *ours;  // when in doubt, it is not ours to take back
}

int pid_of(const Props& props) { return prop_int(props, kPidProp).value_or(-1); }

// A stream's process: its own property, else its client's.
int pid_of(const SinkInputInfo& input, const std::map<std::uint32_t, int>& client_pids) {
  int pid = pid_of(input.props);
  if (pid > 0) return pid;
  auto it = client_pids.find(input.client);
  return it != client_pids.end() ? it->second : pid;
}

}  // namespace

// One null sink and the streams sent to it. A live tap belongs to taps_; ending it takes it out of
// the map first, so that the follower no longer finds it. The recovery builds taps without a
// reader from what a dead owner left on the server.
struct PulseCapture::Tap {
  ObjectId id = 0;
  std::string uuid;
  bool per_process = false;
  // Decides which streams match only when target_pid is not known.
  std::uint32_t target_client = PA_INVALID_INDEX;
  int target_pid = -1;
  std::uint32_t module = PA_INVALID_INDEX;
  std::uint32_t sink_index = PA_INVALID_INDEX;
  std::string sink_name;
  std::string previous_default;
  // Set only by recover_abandoned_taps; create_process_tap leaves the default sink alone.
  bool took_default = false;
  std::map<std::uint32_t, std::string> moved;       // sink-input → its sink before the move
  std::map<std::uint32_t, std::string> sink_names;  // sink index → name, for the inputs it follows
  bool following = false;                           // set up: new streams are taken from now on
  // From before anything is taken until everything is given back, so that no sound is lost.
  std::unique_ptr<MonitorReader> reader;
};

// Runs its IO procedure on the fragments of its tap's reader.
struct PulseCapture::Aggregate {
  ObjectId id = 0;
  ObjectId tap = 0;
  ObjectId io_proc_id = 0;
  audio::IoProc proc = nullptr;
  void* context = nullptr;
};

// The thread starts in the body, once the members it uses are initialised.
PulseCapture::PulseCapture(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection)), exclusions_(linux_exclusions()), own_pid_(static_cast<int>(getpid())) {
  follower_ = std::thread([this] { follow_events(); });
}

// The follower is joined without the lock, which it needs in order to see stopping_ and leave.
// Only then are the procedures detached and the taps taken out of the map; restore takes the lock
// itself, so it runs after the block.
PulseCapture::~PulseCapture() {
  {
    PulseConnection::Lock lock(*connection_);
    connection_->set_event_handler(lock, nullptr);
    stopping_ = true;
    connection_->signal();
  }
  follower_.join();
  std::map<ObjectId, std::unique_ptr<Tap>> taps;
  {
    PulseConnection::Lock lock(*connection_);
    for (auto& [id, aggregate] : aggregates_) halt(*aggregate);
    aggregates_.clear();
    taps.swap(taps_);
  }
  for (auto& [id, tap] : taps) restore(*tap);
}

// Climbs from the pid towards init for at most 16 steps. With own pid 800, a web view child 900
// whose parent is 850, itself a child of 800, is recognised on the third comparison. A process
// that has ended gives -1 and stops the climb. It reads /proc, so the callers hold no lock.
bool PulseCapture::is_own_process(int pid) const {
  // Our web view plays through its own child processes; they are this application too.
  for (int depth = 0; pid > 1 && depth < 16; ++depth) {
    if (pid == own_pid_) return true;
    pid = parent_of(pid);
  }
  return false;
}

// Each client of the sound server counts as one process object; if the clients cannot be listed,
// the result is empty.
std::vector<ObjectId> PulseCapture::process_objects() {
  PulseConnection::Lock lock(*connection_);
  std::vector<ObjectId> ids;
  if (auto clients = connection_->clients(lock)) {
    for (const auto& client : *clients) ids.push_back(object_of(client.index));
  }
  return ids;
}

int PulseCapture::pid_for_process_object(ObjectId object) {
  if (object == 0) return -1;
  PulseConnection::Lock lock(*connection_);
  auto client = connection_->client(lock, client_of(object));
  return client ? pid_of(client->props) : -1;
}

// No value means that the server could not be asked, which differs from false. A corked stream is
// paused and does not count as running.
std::optional<bool> PulseCapture::is_running_output(ObjectId object) {
  PulseConnection::Lock lock(*connection_);
  auto inputs = connection_->sink_inputs(lock);
  if (!inputs) return std::nullopt;
  for (const auto& input : *inputs) {
    if (object_of(input.client) == object && !input.corked) return true;
  }
  return false;
}

// The properties are taken under the lock and the desktop entry is looked up after it is released,
// so that the lookup does not hold up the sound connection. If no entry matches, the client's own
// application id is the answer, if it has one.
std::optional<std::string> PulseCapture::object_bundle_id(ObjectId object) {
  Props props;
  {
    PulseConnection::Lock lock(*connection_);
    auto client = connection_->client(lock, client_of(object));
    if (!client) return std::nullopt;
    props = std::move(client->props);
  }
  std::vector<std::string> candidates;
  for (const char* key : {PA_PROP_APPLICATION_ID, PA_PROP_APPLICATION_ICON_NAME, PA_PROP_APPLICATION_PROCESS_BINARY}) {
    if (auto value = prop(props, key)) candidates.push_back(*value);
  }
  if (auto id = desktop_entry_id(candidates, prop(props, PA_PROP_APPLICATION_PROCESS_BINARY).value_or(""))) return id;
  return prop(props, PA_PROP_APPLICATION_ID);
}

// Falls back to the binary's name, so nothing is returned only when the binary cannot be
// determined.
std::optional<std::string> PulseCapture::running_application_bundle_id(int pid) {
  if (pid <= 0) return std::nullopt;
  auto binary = binary_of(pid);
  if (!binary) return std::nullopt;
  if (auto id = desktop_entry_id({*binary}, *binary)) return id;
  return binary;
}

std::optional<std::string> PulseCapture::process_name(int pid) {
  if (pid <= 0) return std::nullopt;
  auto name = read_file("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  if (name.empty()) return std::nullopt;
  // The kernel keeps 15 bytes of the name; the command line has the rest.
  if (name.size() == 15) {
    auto cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    auto first = basename_of(cmdline.substr(0, cmdline.find('\0')));
    // Taken only if it continues the short name, as "chromium-browser" does "chromium-browse"; a
    // program can change either of them on its own.
    if (first.size() > name.size() && first.starts_with(name)) name = first;
  }
  return name;
}

std::optional<std::string> PulseCapture::icon_png(ObjectId object, const std::string& bundle_id) {
  std::optional<std::string> icon_name;
  {
    PulseConnection::Lock lock(*connection_);
    if (auto client = connection_->client(lock, client_of(object))) {
      icon_name = prop(client->props, PA_PROP_APPLICATION_ICON_NAME);
    }
  }
  return linux_pulse::icon_png(bundle_id, icon_name);
}

// No value: the clients could not be listed. 0: none of them has this pid. Otherwise the first
// client found, even if the process has several.
std::optional<ObjectId> PulseCapture::translate_pid(int pid) {
  PulseConnection::Lock lock(*connection_);
  auto clients = connection_->clients(lock);
  if (!clients) return std::nullopt;
  for (const auto& client : *clients) {
    if (pid_of(client.props) == pid) return object_of(client.index);
  }
  return 0;
}

bool PulseCapture::tap_api_available() {
  PulseConnection::Lock lock(*connection_);
  return connection_->ready(lock) != nullptr;
}

// Failure shows in the inner value, which is empty unless the kernel's text has the 36 characters
// of a UUID. Letters are made upper case; create_aggregate_device later compares the text exactly.
std::optional<PulseCapture::Uuid> PulseCapture::create_uuid() {
  auto text = read_file("/proc/sys/kernel/random/uuid");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.size() != 36) return Uuid{std::nullopt};
  for (auto& c : text) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  return Uuid{text};
}

// The one rule for which streams a tap may have, used for those already playing and for new ones.
// Comparing the pid covers a program with several clients; the client index serves when the pid is
// unknown.
bool PulseCapture::takes(const Tap& tap, const SinkInputInfo& input, int pid, bool own) {
  if (own) return false;
  if (!tap.per_process) return true;
  if (tap.target_pid > 0) return pid == tap.target_pid;
  return input.client == tap.target_client;
}

// Copies the tap's state under the connection's lock but writes the file outside it.
// journal_mutex_ is held over both, so a later snapshot cannot be overwritten by an earlier one,
// and no file is written again after discard or destroy_process_tap removed it. A tap that is gone
// counts as success.
Status PulseCapture::journal(ObjectId id) {
  std::lock_guard journal_lock(journal_mutex_);
  TapJournal entry;
  {
    PulseConnection::Lock lock(*connection_);
    auto it = taps_.find(id);
    if (it == taps_.end()) return {};
    const Tap& tap = *it->second;
    entry = {tap.sink_name, tap.previous_default, tap.took_default, tap.moved};
  }
  auto written = write_journal(own_pid_, entry);
  if (!written) std::cerr << "[capture] " << written.error() << std::endl;
  return written;
}

// Pairs of owner pid and sink index, for taps of other processes. The owner may be dead; callers
// find that out with owner_live after releasing the lock.
std::vector<std::pair<int, std::uint32_t>> PulseCapture::foreign_taps(PulseConnection::Lock& lock) {
  std::vector<std::pair<int, std::uint32_t>> found;
  if (auto sinks = connection_->sinks(lock)) {
    for (const auto& sink : *sinks) {
      auto owner = prop_int(sink.props, kOwnerProp);
      if (owner && *owner != own_pid_) found.emplace_back(*owner, sink.index);
    }
  }
  return found;
}

// The folder is checked first because no tap is kept without a journal. A tap left by a dead owner
// does not stand in the way.
Status PulseCapture::ready_for_tap() {
  if (auto folder = check_journal_folder(); !folder) return folder;
  std::vector<std::pair<int, std::uint32_t>> others;
  {
    PulseConnection::Lock lock(*connection_);
    if (!connection_->ready(lock)) return {};  // the tap's own failure says why
    others = foreign_taps(lock);
  }
  for (const auto& [owner, sink] : others) {
    if (owner_live(owner, own_pid_)) return Failure{kAnotherCapture};
  }
  return {};
}

// Only for a tap that has taken no stream yet: nothing is sent back before the sink is unloaded.
// The reader goes first, as it is connected to that sink's monitor.
void PulseCapture::discard(ObjectId id) {
  std::lock_guard journal_lock(journal_mutex_);
  {
    PulseConnection::Lock lock(*connection_);
    auto it = taps_.find(id);
    if (it == taps_.end()) return;
    it->second->reader.reset();
    connection_->unload_module(lock, it->second->module);
    taps_.erase(it);
  }
  remove_journal(own_pid_);
}

// Works in stages and releases the lock between them, because reading /proc and writing the
// journal must not stall the sound connection. Before the tap is in taps_, a failure simply
// returns, unloading the module if there is one; after that it goes through discard.
Result<ObjectId> PulseCapture::create_process_tap(const audio::TapDescription& description) {
  // A last error of 0 would read as success, so it is replaced by PA_ERR_UNKNOWN.
  auto failure = [&] {
    return audio::status_failure(connection_->last_error() ? connection_->last_error() : PA_ERR_UNKNOWN);
  };
  ObjectId id = 0;
  std::string current_default;
  std::map<std::uint32_t, int> client_pids;
  std::vector<int> rivals;
  {
    PulseConnection::Lock lock(*connection_);
    auto default_sink = connection_->default_sink(lock);
    auto sinks = connection_->sinks(lock);
    auto clients = connection_->clients(lock);
    if (!default_sink || !sinks || !clients) return failure();
    current_default = *default_sink;
    for (const auto& client : *clients) client_pids[client.index] = pid_of(client.props);

    auto tap = std::make_unique<Tap>();
    tap->id = next_id_++;
    tap->uuid = description.uuid;
    tap->per_process = description.per_process;
    if (tap->per_process) {
      if (description.processes.empty()) return audio::status_failure(PA_ERR_INVALID);
      tap->target_client = client_of(description.processes.front());
      auto client = std::find_if(clients->begin(), clients->end(),
                                 [&](const ClientInfo& c) { return c.index == tap->target_client; });
      if (client == clients->end()) return audio::status_failure(PA_ERR_NOENTITY);
      // May be -1; takes() then compares the client instead.
      tap->target_pid = pid_of(client->props);
    }
    // While a tap is the default, the real default is the one it remembers.
    tap->previous_default = current_default;
    // Listed before the tap's own sink is loaded, so sink_names holds only places a stream can be
    // sent back to.
    for (const auto& sink : *sinks) {
      tap->sink_names[sink.index] = sink.name;
      if (sink.name == current_default && sink.props.count(kOwnerProp)) {
        tap->previous_default = prop(sink.props, kPreviousDefaultProp).value_or("");
      }
    }
    // Pid and tap id keep names apart between processes and between taps, as in
    // "hushwave_tap_4321_1".
    tap->sink_name = "hushwave_tap_" + std::to_string(own_pid_) + "_" + std::to_string(tap->id);
    // WirePlumber stores the volume of every sink without device routes under the sink's name;
    // claiming routes keeps the tap's name out of its memory.
    std::string props = "device.description=\"" + description.name + "\" " + kOwnerProp + "=" +
                        std::to_string(own_pid_) + " hushwave.tap.uuid=" + description.uuid + " device.routes=1";
    if (!tap->previous_default.empty()) props += std::string(" ") + kPreviousDefaultProp + "=" + tap->previous_default;
    auto module = connection_->load_module(
        lock, "module-null-sink",
        "sink_name=" + tap->sink_name + " rate=48000 channels=2 format=float32le sink_properties='" + props + "'");
    if (!module) return failure();
    tap->module = *module;
    // Loading returns the module's index, but streams refer to sinks, so the new sink is found
    // through its owner module.
    if (auto listed = connection_->sinks(lock)) {
      for (const auto& sink : *listed) {
        if (sink.owner_module == tap->module) tap->sink_index = sink.index;
      }
    }
    if (tap->sink_index == PA_INVALID_INDEX) {
      // Built before the unload, which may change the connection's last error.
      auto failed = failure();
      connection_->unload_module(lock, tap->module);
      return failed;
    }
    // Two hosts that passed ready_for_tap at once both see both taps now; the older one stays.
    for (const auto& [owner, sink] : foreign_taps(lock)) {
      // A lower index means an older sink. With taps on sinks 41 and 42, the owner of 42 finds 41
      // and gives up, while the owner of 41 finds nothing lower.
      if (sink < tap->sink_index) rivals.push_back(owner);
    }
    id = tap->id;
    taps_[id] = std::move(tap);
  }
  for (int owner : rivals) {
    if (owner_live(owner, own_pid_)) {
      discard(id);
      return audio::status_failure(PA_ERR_EXIST);
    }
  }
  // Written before anything is taken, so a crash from here on can be undone; without it, nothing is.
  if (auto written = journal(id); !written) {
    discard(id);
    return Failure{written.error()};
  }

  // Until this returns, nothing but this call touches the tap.
  std::optional<Failure> refused;
  std::vector<SinkInputInfo> inputs;
  {
    PulseConnection::Lock lock(*connection_);
    Tap& tap = *taps_[id];
    if (auto reader = MonitorReader::connect(*connection_, lock, tap.sink_name, description.name)) {
      tap.reader = std::move(reader).value();
    } else {
      refused = Failure{reader.error()};
    }
    // If the streams cannot be listed, the tap is still created and starts without any.
    if (!refused) inputs = connection_->sink_inputs(lock).value_or(std::vector<SinkInputInfo>{});
  }
  if (refused) {
    discard(id);
    return *refused;
  }

  // Which streams are this application's own, found outside the lock.
  std::set<int> own;
  for (const auto& input : inputs) {
    int pid = pid_of(input, client_pids);
    // A pid already found to be own is not climbed again for its further streams.
    if (pid > 0 && !own.count(pid) && is_own_process(pid)) own.insert(pid);
  }
  Placements taken;
  {
    PulseConnection::Lock lock(*connection_);
    Tap& tap = *taps_[id];
    for (const auto& input : inputs) {
      int pid = pid_of(input, client_pids);
      if (input.sink == tap.sink_index || !takes(tap, input, pid, own.count(pid) > 0)) continue;
      auto original = tap.sink_names.find(input.sink);
      // On a sink that is not in sink_names, the stream would have no known place to return to, so
      // it is left there.
      if (original == tap.sink_names.end()) continue;
      // A stream that refuses to move (PA_STREAM_DONT_MOVE) stays where it is.
      if (connection_->move_sink_input(lock, input.index, tap.sink_name)) {
        tap.moved[input.index] = original->second;
        taken[input.index] = tap.sink_name;
      }
    }
    // adopt passes over the tap until this is set, so the follower does not take streams while
    // this loop is still moving them.
    tap.following = true;
    connection_->set_event_handler(
        lock, [this](pa_context*, pa_subscription_event_type_t type, std::uint32_t index) { queue(type, index); });
  }
  (void)journal(id);
  {
    // Confirmed by the follower: the sound flows meanwhile.
    PulseConnection::Lock lock(*connection_);
    // The follower waits for the moves to settle, so the caller does not have to; the signal wakes
    // it.
    unsettled_.emplace_back(id, std::move(taken));
    connection_->signal();
  }
  return id;
}

// Keeps only streams that appear or end. The mask strips the facility from the event type, and the
// work is left to the follower, since adopting needs blocking calls.
void PulseCapture::queue(pa_subscription_event_type_t type, std::uint32_t index) {
  int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_REMOVE) return;
  events_.push_back({kind, index});
  connection_->signal();
}

// Swaps both queues out under the lock and handles them without it, because settling sleeps and
// adopting reads /proc and writes files. Fresh placements are settled before the events, which
// queue up in the meantime. On stopping, whatever is still queued is dropped; the destructor
// restores the taps itself.
void PulseCapture::follow_events() {
  for (;;) {
    std::vector<Event> batch;
    std::vector<std::pair<ObjectId, Placements>> taken;
    {
      PulseConnection::Lock lock(*connection_);
      while (events_.empty() && unsettled_.empty() && !stopping_) connection_->wait_signal(lock);
      if (stopping_) return;
      batch.swap(events_);
      taken.swap(unsettled_);
    }
    for (auto& [tap, placements] : taken) settle(std::move(placements), {}, tap);
    for (const auto& event : batch) {
      if (event.kind == PA_SUBSCRIPTION_EVENT_NEW) {
        adopt(event.index);
      } else {
        forget(event.index);
      }
    }
  }
}

// Takes one new stream for the first tap that wants it. The lock is released for /proc and for the
// journal, so after each gap the state is looked up again. The stream may have ended by the time
// its event is handled, and then nothing happens.
void PulseCapture::adopt(std::uint32_t index) {
  std::optional<SinkInputInfo> input;
  {
    PulseConnection::Lock lock(*connection_);
    if (taps_.empty()) return;
    input = connection_->sink_input(lock, index);
  }
  if (!input) return;
  const int pid = pid_of(input->props);
  const bool own = pid > 0 && is_own_process(pid);
  ObjectId taken_by = 0;
  {
    PulseConnection::Lock lock(*connection_);
    for (auto& [id, tap] : taps_) {
      if (!tap->following || input->sink == tap->sink_index || !takes(*tap, *input, pid, own)) continue;
      auto original = tap->sink_names.find(input->sink);
      // Recorded before the move so that the journal can include it. A stream on an unknown sink
      // is noted as coming from the previous default.
      tap->moved[index] = original != tap->sink_names.end() ? original->second : tap->previous_default;
      // On PipeWire a new stream may not play anywhere yet: it belongs where its program asked.
      auto own = prop(input->props, kOwnTargetProp);
      // The program's own target counts only if it names a sink from before the tap. With target
      // "headset" and "headset" in sink_names, the stream later goes back there and not to the
      // default.
      if (original == tap->sink_names.end() && own &&
          std::any_of(tap->sink_names.begin(), tap->sink_names.end(),
                      [&](const auto& s) { return s.second == *own; })) {
        tap->moved[index] = *own;
      }
      taken_by = id;
      break;
    }
  }
  if (!taken_by) return;
  // Journaled before the move, so that a crash in between still gives the stream back; a stream
  // that could not be journaled is not taken.
  auto journaled = journal(taken_by);
  Placements pending;
  {
    PulseConnection::Lock lock(*connection_);
    if (!journaled) {
      // Withdraws the entry, so that the tap does not list a stream it never took.
      if (auto tap = taps_.find(taken_by); tap != taps_.end()) tap->second->moved.erase(index);
      return;
    }
    auto tap = taps_.find(taken_by);
    // While the lock was free, the tap may have been destroyed; its sink must not receive a stream
    // any more.
    if (tap == taps_.end() || !tap->second->moved.count(index)) return;
    if (connection_->move_sink_input(lock, index, tap->second->sink_name)) {
      pending[index] = tap->second->sink_name;
    }
  }
  settle(std::move(pending), {}, taken_by);
}

// Drops an ended stream, so the journal does not keep listing an index that no longer exists. The
// journals are written after the lock is released, since journal() takes journal_mutex_ first.
void PulseCapture::forget(std::uint32_t index) {
  std::vector<ObjectId> changed;
  {
    PulseConnection::Lock lock(*connection_);
    for (auto& [id, tap] : taps_) {
      if (tap->moved.erase(index)) changed.push_back(id);
    }
  }
  for (auto id : changed) (void)journal(id);
}

// Works out where each stream on the tap goes without moving any; only the default sink may be
// changed here. `names` leaves out the tap's own sink, so that it cannot be chosen as a home.
std::vector<PulseCapture::Return> PulseCapture::plan_return(PulseConnection::Lock& lock, const Tap& tap) {
  std::set<std::string> names;
  if (auto sinks = connection_->sinks(lock)) {
    for (const auto& sink : *sinks) {
      if (sink.index != tap.sink_index) names.insert(sink.name);
    }
  }
  auto current = connection_->default_sink(lock).value_or("");
  // A tap of an earlier version was the default sink while it ran.
  if (tap.took_default && current == tap.sink_name && names.count(tap.previous_default) &&
      connection_->set_default_sink(lock, tap.previous_default)) {
    current = tap.previous_default;
  }
  // Empty when the default is unknown or is the tap itself. A stream without another home then
  // gets an empty one, and restore does not move it.
  const auto follow = names.count(current) ? current : std::string();
  // A stream that played on the default sink follows the default again: moved to the default,
  // it is held to no sink, on PulseAudio as on PipeWire. One that played elsewhere goes back
  // there; one that came to the tap by itself follows the default.
  auto home_of = [&](std::uint32_t input) -> std::string {
    auto moved = tap.moved.find(input);
    const bool known = moved != tap.moved.end() && names.count(moved->second);
    // Say the default was "speakers" when the tap was made and is "hdmi" now. A stream from
    // "headset" returns to "headset", one from "speakers" goes to "hdmi", and if "headset" has
    // been unplugged, its stream goes to "hdmi" too.
    if (known && (moved->second != tap.previous_default || follow.empty())) return moved->second;
    return follow;
  };
  std::vector<Return> plan;
  for (const auto& input : connection_->sink_inputs(lock).value_or(std::vector<SinkInputInfo>{})) {
    // Goes by where the stream is now, so one that has moved elsewhere in the meantime stays
    // there, whatever `moved` says.
    if (input.sink != tap.sink_index) continue;
    Return back{input.index, home_of(input.index), std::nullopt};
    // On PipeWire, a stream that removing the move's target brings home loses it, rather than
    // get another: it plays where its program asked, else on the default, as before, and
    // WirePlumber keeps nothing of the move for the program's later streams.
    if (auto node = prop_int(input.props, kNodeProp); node && *node >= 0) {
      auto own = prop(input.props, kOwnTargetProp);
      // Holds only if the stream would reach its home without a target. One from "headset" that
      // has no target of its own would land on the default instead, so its node stays unset and it
      // is moved explicitly.
      if (!back.home.empty() && back.home == (own && names.count(*own) ? *own : follow)) {
        back.node = static_cast<std::uint32_t>(*node);
      }
    }
    plan.push_back(std::move(back));
  }
  return plan;
}

// Polls until each stream is on its sink or has ended, or the settle time is over; what is left
// then is given up without an error. The lock is held per pass and released for the sleep, so the
// connection can go on working. Streams in `released` are waited for but not moved again, since a
// move would set the target that was just removed. A tap id of 0 skips the check on the tap.
void PulseCapture::settle(Placements wanted, const std::set<std::uint32_t>& released, ObjectId tap) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kSettleTime;
  auto asked = Clock::now();
  for (;;) {
    {
      PulseConnection::Lock lock(*connection_);
      if (tap && !taps_.count(tap)) return;  // given back meanwhile
      auto inputs = connection_->sink_inputs(lock);
      auto sinks = connection_->sinks(lock);
      if (!inputs || !sinks) return;
      std::map<std::uint32_t, std::string> sink_names;
      for (const auto& sink : *sinks) sink_names[sink.index] = sink.name;
      std::erase_if(wanted, [&](const auto& placement) {
        // A stream that has ended counts as settled, just like one that has arrived.
        auto input = std::find_if(inputs->begin(), inputs->end(),
                                  [&](const SinkInputInfo& i) { return i.index == placement.first; });
        return input == inputs->end() || sink_names[input->sink] == placement.second;
      });
      if (wanted.empty() || Clock::now() >= deadline) return;
      if (Clock::now() - asked >= kAskAgainAfter) {
        for (const auto& [input, sink] : wanted) {
          if (!released.count(input)) connection_->move_sink_input(lock, input, sink);
        }
        asked = Clock::now();
      }
    }
    std::this_thread::sleep_for(kSettlePoll);
  }
}

// Plans the returns, clears targets, moves the other streams, waits for them and only then unloads
// the sink. The order matters: the reader stays connected while streams still play into the tap,
// and the sink goes once they have left or the wait is over. It takes the lock itself, so callers
// must not hold it.
void PulseCapture::restore(Tap& tap) {
  std::vector<Return> plan;
  {
    PulseConnection::Lock lock(*connection_);
    plan = plan_return(lock, tap);
  }
  std::set<std::uint32_t> released;
  for (const auto& back : plan) {
    // Runs pw-metadata and waits for it, hence outside the lock. If that fails, the stream is not
    // in `released` and gets an ordinary move below.
    if (back.node && clear_target(*back.node)) released.insert(back.input);
  }
  Placements homes;
  {
    PulseConnection::Lock lock(*connection_);
    for (const auto& back : plan) {
      if (back.home.empty()) continue;
      // A released stream finds its way by itself and is only waited for.
      if (released.count(back.input) || connection_->move_sink_input(lock, back.input, back.home)) {
        homes[back.input] = back.home;
      }
    }
  }
  settle(std::move(homes), released);
  PulseConnection::Lock lock(*connection_);
  // The reader before the module, because it reads from the sink that the module provides.
  tap.reader.reset();
  if (tap.module != PA_INVALID_INDEX) connection_->unload_module(lock, tap.module);
}

// Once the tap is out of taps_, the follower takes no more streams for it and stops settling its
// moves. The journal is removed only after the streams are back, so a crash during the return can
// still be recovered. An unknown id is ignored.
void PulseCapture::destroy_process_tap(ObjectId id) {
  std::lock_guard journal_lock(journal_mutex_);
  std::unique_ptr<Tap> tap;
  {
    PulseConnection::Lock lock(*connection_);
    auto it = taps_.find(id);
    if (it == taps_.end()) return;
    tap = std::move(it->second);
    taps_.erase(it);
    // Other taps still need the events, so the handler goes only with the last one.
    if (taps_.empty()) connection_->set_event_handler(lock, nullptr);
  }
  restore(*tap);
  remove_journal(own_pid_);
}

// Gives back what taps of dead processes still hold. Liveness is checked in /proc without the
// lock, so the sinks are listed twice: once to collect the owners, and again to describe the taps
// of those found dead.
void PulseCapture::recover_abandoned_taps() {
  std::vector<std::pair<int, Tap>> abandoned;  // owner pid, what it left
  std::set<int> dead;                          // owners that were listed, then found gone
  {
    PulseConnection::Lock lock(*connection_);
    if (!connection_->ready(lock)) return;
    for (const auto& [owner, sink] : foreign_taps(lock)) dead.insert(owner);
  }
  std::erase_if(dead, [&](int owner) { return owner_live(owner, own_pid_); });
  {
    PulseConnection::Lock lock(*connection_);
    if (!connection_->ready(lock)) return;
    auto sinks = connection_->sinks(lock);
    if (!sinks) return;
    for (const auto& sink : *sinks) {
      auto owner = prop_int(sink.props, kOwnerProp);
      // Only owners already found dead qualify; a tap that appeared between the two listings is
      // left alone.
      if (!owner || !dead.count(*owner)) continue;
      Tap tap;
      tap.module = sink.owner_module;
      tap.sink_index = sink.index;
      tap.sink_name = sink.name;
      tap.previous_default = prop(sink.props, kPreviousDefaultProp).value_or("");
      tap.took_default = true;  // restored only while the tap is still the default
      abandoned.emplace_back(*owner, std::move(tap));
    }
  }
  for (auto& [owner, tap] : abandoned) {
    // The sink's name must match, as a journal under this pid may describe another tap. Without a
    // journal `moved` stays empty, and the streams follow the default.
    if (auto journal = read_journal(owner); journal && journal->sink == tap.sink_name) {
      tap.moved = journal->moved;
      if (!journal->previous_default.empty()) tap.previous_default = journal->previous_default;
    }
  }
  for (auto& [owner, tap] : abandoned) restore(tap);
  // A journal goes only after all taps are restored, so it stays available if the recovery itself
  // is interrupted.
  for (const auto& [owner, tap] : abandoned) remove_journal(owner);
}

// Only an entry in aggregates_ that ties a new id to the tap with this UUID; nothing is created on
// the sound server. The tap must already have its reader.
Result<ObjectId> PulseCapture::create_aggregate_device(const audio::AggregateDescription& description) {
  PulseConnection::Lock lock(*connection_);
  auto tap =
      std::find_if(taps_.begin(), taps_.end(), [&](const auto& t) { return t.second->uuid == description.tap_uid; });
  if (tap == taps_.end() || !tap->second->reader) return audio::status_failure(PA_ERR_NOENTITY);
  auto aggregate = std::make_unique<Aggregate>();
  aggregate->id = next_id_++;
  aggregate->tap = tap->first;
  auto id = aggregate->id;
  aggregates_[id] = std::move(aggregate);
  return id;
}

// Stores the procedure and its context without starting it; start_device needs the id returned
// here.
Result<ObjectId> PulseCapture::create_io_proc(ObjectId device, audio::IoProc proc, void* context) {
  PulseConnection::Lock lock(*connection_);
  auto it = aggregates_.find(device);
  if (it == aggregates_.end()) return audio::status_failure(PA_ERR_NOENTITY);
  it->second->proc = proc;
  it->second->context = context;
  it->second->io_proc_id = next_id_++;
  return it->second->io_proc_id;
}

// Looks the tap up by id each time instead of keeping a pointer, because a tap can be destroyed
// before its aggregate. The result is null then. The caller holds the lock.
MonitorReader* PulseCapture::reader_of(const Aggregate& aggregate) {
  auto tap = taps_.find(aggregate.tap);
  return tap != taps_.end() ? tap->second->reader.get() : nullptr;
}

// Detaches the reader only if it still delivers to this aggregate's procedure; another aggregate
// on the same tap may have taken it over since, and must keep receiving.
void PulseCapture::halt(const Aggregate& aggregate) {
  auto* reader = reader_of(aggregate);
  if (reader && aggregate.proc && reader->delivers_to(aggregate.proc, aggregate.context)) {
    reader->deliver_to(nullptr, nullptr);
  }
}

// A device or procedure id that does not match gives PA_ERR_NOENTITY, as does a tap that is gone;
// a reader that is no longer running gives PA_ERR_BADSTATE.
Status PulseCapture::start_device(ObjectId device, ObjectId io_proc) {
  PulseConnection::Lock lock(*connection_);
  auto it = aggregates_.find(device);
  if (it == aggregates_.end() || it->second->io_proc_id != io_proc) return audio::status_failure(PA_ERR_NOENTITY);
  auto* reader = reader_of(*it->second);
  if (!reader) return audio::status_failure(PA_ERR_NOENTITY);
  if (!reader->running()) return audio::status_failure(PA_ERR_BADSTATE);
  reader->deliver_to(it->second->proc, it->second->context);
  return {};
}

// Ends only the delivery. The tap, its reader and the streams it has taken stay as they are, so
// the device can be started again.
void PulseCapture::stop_device(ObjectId device, ObjectId io_proc) {
  PulseConnection::Lock lock(*connection_);
  auto it = aggregates_.find(device);
  if (it == aggregates_.end() || it->second->io_proc_id != io_proc) return;
  halt(*it->second);
}

void PulseCapture::destroy_io_proc(ObjectId device, ObjectId io_proc) {
  PulseConnection::Lock lock(*connection_);
  auto it = aggregates_.find(device);
  if (it == aggregates_.end() || it->second->io_proc_id != io_proc) return;
  // With the lock held no read callback is running, and none will call the procedure again.
  halt(*it->second);
  it->second->proc = nullptr;
  it->second->context = nullptr;
  it->second->io_proc_id = 0;
}

// Detaches the procedure before the entry goes, since the reader would otherwise keep calling it.
// The tap itself has to be destroyed separately.
void PulseCapture::destroy_aggregate_device(ObjectId device) {
  PulseConnection::Lock lock(*connection_);
  auto it = aggregates_.find(device);
  if (it == aggregates_.end()) return;
  halt(*it->second);
  aggregates_.erase(it);
}

}  // namespace hushwave::platform::linux_pulse
