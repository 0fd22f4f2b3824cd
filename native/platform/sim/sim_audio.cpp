/*
 * Stands in for process taps and sound output, with the test playing both the sound server and the
 * device clock. On the tap side, each create step hands out an id and records the object until its
 * destroy call, so leaks show in the live counts; sound moves only when the test calls cycle(). On
 * the output side, the host builds streams that register themselves with it, and the test pulls
 * samples through render(). The tap objects are guarded by a mutex, while the scripted processes
 * and the whole output side are not.
 */
#include "platform/sim/sim_audio.h"

#include <unistd.h>

#include <algorithm>

namespace hushwave::platform::sim {

using audio::ObjectId;

// The real pid, so is_own_process() recognises the test program itself unless a test changes
// own_pid.
SimProcessTapBackend::SimProcessTapBackend() : own_pid(static_cast<int>(getpid())) {
  exclusions_.bundle_prefixes = {"org.pulseaudio", "org.pipewire"};
  exclusions_.process_name_parts = {"pulseaudio", "pipewire"};
}

// The result points into `processes`, so adding or removing an entry there can leave it dangling.
const SimProcess* SimProcessTapBackend::find(ObjectId object) const {
  auto it = std::find_if(processes.begin(), processes.end(), [&](const SimProcess& p) { return p.object == object; });
  return it == processes.end() ? nullptr : &*it;
}

const SimProcess* SimProcessTapBackend::find_pid(int pid) const {
  auto it = std::find_if(processes.begin(), processes.end(), [&](const SimProcess& p) { return p.pid == pid; });
  return it == processes.end() ? nullptr : &*it;
}

std::vector<ObjectId> SimProcessTapBackend::process_objects() {
  std::vector<ObjectId> ids;
  for (const auto& p : processes) ids.push_back(p.object);
  return ids;
}

int SimProcessTapBackend::pid_for_process_object(ObjectId object) {
  auto* p = find(object);
  return p ? p->pid : -1;
}

// An unknown object and a process scripted with nullopt give the same answer.
std::optional<bool> SimProcessTapBackend::is_running_output(ObjectId object) {
  auto* p = find(object);
  return p ? p->running_output : std::nullopt;
}

std::optional<std::string> SimProcessTapBackend::object_bundle_id(ObjectId object) {
  auto* p = find(object);
  return p ? p->object_bundle_id : std::nullopt;
}

std::optional<std::string> SimProcessTapBackend::running_application_bundle_id(int pid) {
  auto* p = find_pid(pid);
  return p ? p->app_bundle_id : std::nullopt;
}

std::optional<std::string> SimProcessTapBackend::process_name(int pid) {
  auto* p = find_pid(pid);
  return p ? p->name : std::nullopt;
}

std::optional<std::string> SimProcessTapBackend::icon_png(ObjectId object, const std::string&) {
  auto* p = find(object);
  return p ? p->icon_png : std::nullopt;
}

// Two kinds of miss: nullopt means the translation itself failed, 0 that it worked but no process
// has this pid.
std::optional<ObjectId> SimProcessTapBackend::translate_pid(int pid) {
  if (translate_fails) return std::nullopt;
  auto* p = find_pid(pid);
  return p ? p->object : 0;
}

Status SimProcessTapBackend::ready_for_tap() {
  std::lock_guard lock(mutex_);
  // With ready_before_refusal = 2, calls one and two succeed (0 < 2, 1 < 2) and the third and
  // later ones are refused. Without a refusal the counter does not advance, because || stops
  // early.
  if (!refusal || ready_answers_++ < ready_before_refusal) return {};
  return Failure{*refusal};
}

Result<ObjectId> SimProcessTapBackend::create_process_tap(const audio::TapDescription& description) {
  std::lock_guard lock(mutex_);
  // Recorded before the injected failure, so a test can inspect the description of a refused tap
  // too. A refused creation uses up no id and leaves no log entry.
  last_tap = description;
  if (tap_status) return audio::status_failure(tap_status);
  // Taps, aggregates and IO procedures draw from this one counter, so an id is unique across all
  // three: creating one of each in turn gives 100, 101, 102.
  auto id = next_id_++;
  taps_[id] = description.uuid;
  peak_taps_ = std::max(peak_taps_, taps_.size());
  calls.push_back("create_tap " + std::to_string(id));
  return id;
}

Result<ObjectId> SimProcessTapBackend::create_aggregate_device(const audio::AggregateDescription&) {
  std::lock_guard lock(mutex_);
  if (aggregate_status) return audio::status_failure(aggregate_status);
  auto id = next_id_++;
  aggregates_.insert(id);
  calls.push_back("create_aggregate " + std::to_string(id));
  return id;
}

Result<ObjectId> SimProcessTapBackend::create_io_proc(ObjectId device, audio::IoProc proc, void* context) {
  std::lock_guard lock(mutex_);
  if (io_proc_status) return audio::status_failure(io_proc_status);
  auto id = next_id_++;
  procs_[id] = {device, proc, context};
  calls.push_back("create_io_proc " + std::to_string(id));
  return id;
}

Status SimProcessTapBackend::start_device(ObjectId, ObjectId io_proc) {
  std::lock_guard lock(mutex_);
  // With refuse_every = 3, starts one and two pass and the third fails (3 % 3 == 0); 1 refuses
  // every start. The max keeps a zero from becoming a division by zero.
  if (start_status && ++starts_ % std::max(1, refuse_every) == 0) return audio::status_failure(start_status);
  procs_[io_proc].started = true;
  calls.push_back("start " + std::to_string(io_proc));
  return {};
}

void SimProcessTapBackend::stop_device(ObjectId, ObjectId io_proc) {
  std::lock_guard lock(mutex_);
  if (auto it = procs_.find(io_proc); it != procs_.end()) it->second.started = false;
  calls.push_back("stop " + std::to_string(io_proc));
}

void SimProcessTapBackend::destroy_io_proc(ObjectId, ObjectId io_proc) {
  std::lock_guard lock(mutex_);
  procs_.erase(io_proc);
  calls.push_back("destroy_io_proc " + std::to_string(io_proc));
}

void SimProcessTapBackend::destroy_aggregate_device(ObjectId device) {
  // Like the other destroy calls, erasing an unknown id does nothing but is still logged, so a
  // double destroy shows in `calls`.
  std::lock_guard lock(mutex_);
  aggregates_.erase(device);
  calls.push_back("destroy_aggregate " + std::to_string(device));
}

void SimProcessTapBackend::destroy_process_tap(ObjectId tap) {
  std::lock_guard lock(mutex_);
  taps_.erase(tap);
  calls.push_back("destroy_tap " + std::to_string(tap));
}

int SimProcessTapBackend::live_taps() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(taps_.size());
}

int SimProcessTapBackend::peak_taps() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(peak_taps_);
}

int SimProcessTapBackend::live_aggregates() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(aggregates_.size());
}

int SimProcessTapBackend::live_io_procs() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(procs_.size());
}

// Runs just one procedure, the started one with the lowest id. The mutex is not recursive, so a
// procedure that calls a locking method of this backend would deadlock.
bool SimProcessTapBackend::cycle(const audio::IoBufferList* input) {
  // Held across the call: destroying the procedure waits for a cycle in progress.
  std::lock_guard lock(mutex_);
  for (auto& [id, proc] : procs_) {
    if (!proc.started) continue;
    // Scratch output of 8 floats, 32 bytes, dropped after the call; the test sees what the
    // procedure did with `input`, not what it wrote here.
    float out_samples[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    audio::IoBuffer out_buffer{2, sizeof out_samples, out_samples};
    audio::IoBufferList output{1, &out_buffer};
    proc.proc(input, &output, proc.context);
    return true;
  }
  return false;
}

Result<std::vector<audio::OutputDevice>> SimOutputHost::devices() {
  if (enumerate_error) return Failure{*enumerate_error};
  std::vector<audio::OutputDevice> list;
  // A device whose config is a failure is still listed; the failure appears only when
  // default_config() is asked for it.
  for (const auto& d : devices_list) list.push_back(d.device);
  return list;
}

std::optional<audio::OutputDevice> SimOutputHost::default_device() {
  for (const auto& d : devices_list) {
    // An unset default_uid, or one that matches no listed device, leads to nullopt.
    // enumerate_error plays no part here.
    if (default_uid && d.device.uid == default_uid) return d.device;
  }
  return std::nullopt;
}

Result<audio::StreamConfig> SimOutputHost::default_config(const audio::OutputDevice& device) {
  for (const auto& d : devices_list) {
    // Matches by handle, not uid, and passes on a scripted failure as it stands.
    if (d.device.handle == device.handle) return d.config;
  }
  return Failure{"no such device"};
}

Result<std::unique_ptr<audio::OutputStream>> SimOutputHost::build_stream(const audio::OutputDevice&,
                                                                         const audio::StreamConfig& config,
                                                                         audio::DataCallback data,
                                                                         audio::ErrorCallback error) {
  if (build_error) return Failure{*build_error};
  ++streams_built;
  return std::unique_ptr<audio::OutputStream>(
      std::make_unique<SimOutputStream>(*this, config, std::move(data), std::move(error)));
}

// Keeps a reference to the host, so the host must outlive the stream.
SimOutputStream::SimOutputStream(SimOutputHost& host, audio::StreamConfig c, audio::DataCallback data,
                                 audio::ErrorCallback error)
    : config(c), host_(host), data_(std::move(data)), error_(std::move(error)) {
  host_.stream = this;
}

SimOutputStream::~SimOutputStream() {
  // A newer stream may have taken the slot: if B is built before A is destroyed, the host must go
  // on pointing at B.
  if (host_.stream == this) host_.stream = nullptr;
}

Status SimOutputStream::play() {
  if (host_.play_error) return Failure{*host_.play_error};
  playing = true;
  return {};
}

// `samples` counts single values, not frames or bytes: 960 samples of F32 make 3840 bytes. The
// 24-bit formats take 4 bytes each, and formats not named here take 8. It runs whether or not
// play() was called.
std::vector<unsigned char> SimOutputStream::render(std::size_t samples) {
  std::size_t bytes = 8;
  switch (config.format) {
    case audio::SampleFormat::I8:
    case audio::SampleFormat::U8:
      bytes = 1;
      break;
    case audio::SampleFormat::I16:
    case audio::SampleFormat::U16:
      bytes = 2;
      break;
    case audio::SampleFormat::I24:
    case audio::SampleFormat::U24:
    case audio::SampleFormat::I32:
    case audio::SampleFormat::U32:
    case audio::SampleFormat::F32:
      bytes = 4;
      break;
    default:
      break;
  }
  // Poisoned, so a callback that leaves samples unwritten is seen.
  std::vector<unsigned char> out(samples * bytes, 0xA5);
  data_(out.data(), samples);
  return out;
}

audio::Backends make_sim_backends() {
  auto output = std::make_shared<SimOutputHost>();
  audio::OutputDevice speakers{"sim-0", "sim_speakers", "Sim Speakers"};
  output->devices_list.push_back({speakers, audio::StreamConfig{48000, 2, audio::SampleFormat::F32}});
  // Has to equal the uid of the device above, or default_device() finds nothing.
  output->default_uid = "sim_speakers";
  return {std::make_shared<SimProcessTapBackend>(), output};
}

}  // namespace hushwave::platform::sim
