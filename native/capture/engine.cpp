/*
 * Captures system or single-process audio and streams it to the page as interleaved stereo floats.
 * CaptureState::start() resolves the target, describes a tap and has open_session() build the tap,
 * aggregate device and I/O callback, then publishes a status. From then on capture_io_proc() gets
 * the samples and sends them over the channel kept in the session's IoContext. One mutex
 * serialises starting and stopping and a second guards the status; where both are needed the
 * session mutex is taken first.
 */
#include "capture/engine.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "capture/targets.h"

namespace hushwave::capture {
namespace {

using platform::audio::IoBufferList;
using platform::audio::ObjectId;

// These are what the status reports; they are not read back from the device.
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json nullable(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

// Stands in when the backend's UUID has no text. It depends on the pid alone: pid 1 gives 00000001
// at the front and 1 * 1000 + 1 = 1001, or 0000000003E9, at the end. The mask keeps the last group
// to 12 hex digits.
std::string fallback_uuid(int pid) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X-4857-4156-4541-%012llX", static_cast<unsigned>(pid),
                (static_cast<unsigned long long>(pid) * 1000ULL + 1ULL) & 0xFFFFFFFFFFFFULL);
  return text;
}

// Onto the channel's byte stream in pieces it takes whole: frames stay whole, and a piece that
// finds no room is dropped alone.
void send_interleaved(IoContext& context, const float* samples, std::size_t frames) {
  // `first` counts frames while the pointer counts floats, hence the factor of 2. A frame is 8
  // bytes, so 100 frames make 800 bytes.
  for (std::size_t first = 0; first < frames; first += IoContext::kPieceFrames) {
    std::size_t count = std::min(IoContext::kPieceFrames, frames - first);
    context.channel->send_bytes(samples + 2 * first, count * 2 * sizeof(float));
  }
}

// The same, for frames that `fill(frame, out)` writes interleaved into the context's buffer.
template <typename Fill>
void send_converted(IoContext& context, std::size_t frames, Fill fill) {
  // One buffer is refilled for each piece, so nothing is allocated here during an audio cycle. It
  // must hold two floats for each of kPieceFrames frames.
  float* out = context.interleaved.data();
  for (std::size_t first = 0; first < frames; first += IoContext::kPieceFrames) {
    std::size_t count = std::min(IoContext::kPieceFrames, frames - first);
    for (std::size_t i = 0; i < count; ++i) fill(first + i, out + 2 * i);
    context.channel->send_bytes(out, count * 2 * sizeof(float));
  }
}

}  // namespace

// Unset values are written as null, not left out, so the object has the same keys whether or not
// capture runs.
Json to_json(const CaptureStatus& s) {
  Json out = Json::object();
  out["running"] = s.running;
  out["backend"] = s.backend;
  out["sampleRate"] = nullable(s.sample_rate);
  out["channels"] = nullable(s.channels);
  out["targetId"] = nullable(s.target_id);
  out["target"] = nullable(s.target);
  out["targetBundleId"] = nullable(s.target_bundle_id);
  return out;
}

// The audio callback; `raw` is the IoContext that open_session() registered. Output is zeroed
// before any early return, so the device gets silence instead of whatever was in its buffers.
void capture_io_proc(const IoBufferList* input, IoBufferList* output, void* raw) {
  if (output) {
    for (std::uint32_t i = 0; i < output->count; ++i) {
      auto& buffer = output->buffers[i];
      if (buffer.data && buffer.byte_size) std::fill_n(static_cast<char*>(buffer.data), buffer.byte_size, 0);
    }
  }
  auto* context = static_cast<IoContext*>(raw);
  // The acquire load pairs with the release store in end_session(); once it reads false, the cycle
  // sends nothing.
  if (!input || !context->active.load(std::memory_order_acquire) || input->count == 0) return;
  if (input->count == 1) {
    const auto& buffer = input->buffers[0];
    // Fewer than 4 bytes cannot hold one float sample.
    if (buffer.byte_size < 4 || !buffer.data) return;
    auto count = buffer.byte_size / 4;
    const auto* samples = static_cast<const float*>(buffer.data);
    if (buffer.channels == 2) {
      // Already interleaved, so it is sent without conversion: 1024 bytes are 256 samples, or 128
      // frames. The division drops an odd last sample.
      send_interleaved(*context, samples, count / 2);
    } else {
      // Each sample is written to both left and right, so the page still gets stereo frames.
      send_converted(*context, count, [samples](std::size_t frame, float* out) { out[0] = out[1] = samples[frame]; });
    }
  } else {
    const auto& left = input->buffers[0];
    const auto& right = input->buffers[1];
    // Separate buffers are taken as left and right, and the shorter one sets the length: 2048 and
    // 2000 bytes give 500 frames.
    auto frames = std::min(left.byte_size, right.byte_size) / 4;
    if (frames == 0 || !left.data || !right.data) return;
    const auto* l = static_cast<const float*>(left.data);
    const auto* r = static_cast<const float*>(right.data);
    send_converted(*context, frames, [l, r](std::size_t frame, float* out) {
      out[0] = l[frame];
      out[1] = r[frame];
    });
  }
}

CaptureState::CaptureState(std::shared_ptr<platform::audio::ProcessTapBackend> backend, int own_pid)
    : backend_(std::move(backend)), own_pid_(own_pid) {
  // Runs before this object can make a tap of its own.
  backend_->recover_abandoned_taps();
}

CaptureState::~CaptureState() { stop(); }

// Replaces any running session. The old one ends before the new target is even checked, so a
// failed start leaves capture stopped, not running on the earlier target. The session mutex is
// held throughout, so a concurrent stop() waits until the start has finished or failed.
Status CaptureState::start(bridge::ChannelPtr channel, std::optional<std::string> target_id) {
  std::lock_guard session_lock(session_mutex_);
  if (session_) end_session();

  std::string target = target_id.value_or("system");
  const std::string given = target;
  std::optional<int> from_pid;
  // A "pid:" target is rewritten to the "process:" form, so both share one path below; `from_pid`
  // remembers which form was asked for.
  if (target.size() >= 4 && target.starts_with("pid:")) {
    auto pid = parse_pid(std::string_view(target).substr(4));
    if (!pid) return Failure{"Invalid pid target: " + target};
    // An error and object 0 are treated alike: the process has no audio object to tap.
    ObjectId object = backend_->translate_pid(*pid).value_or(0);
    if (object == 0) {
      return Failure{"Process " + std::to_string(*pid) + " has no active audio object — it may not be producing audio"};
    }
    target = "process:" + std::to_string(object);
    from_pid = *pid;
  }
  // A target with neither prefix, such as the default "system", means system-wide capture.
  const bool per_process = target.size() >= 8 && target.starts_with("process:");

  if (!backend_->tap_api_available()) return Failure{"CATapDescription class not found. " + backend_->requirement()};
  if (!backend_->allocate_tap_description()) return Failure{"Failed to alloc CATapDescription"};
  ObjectId object = 0;
  if (per_process) {
    auto parsed = parse_object_id(std::string_view(target).substr(8));
    if (!parsed) return Failure{"Invalid target: " + target};
    object = *parsed;
  }
  if (auto ready = backend_->ready_for_tap(); !ready) return ready;
  auto description = describe_tap(per_process, object);
  if (!description) return Failure{description.error()};
  auto session = open_session(std::move(channel), *description);
  if (!session) return Failure{session.error()};

  CaptureStatus running;
  running.running = true;
  running.backend = backend_->name();
  running.sample_rate = kSampleRate;
  running.channels = kChannels;
  if (per_process) {
    // A target given as an audio object has no pid yet, so the backend is asked for it; the name
    // and bundle lookups need one.
    int pid = from_pid ? *from_pid : backend_->pid_for_process_object(object);
    auto name = backend_->process_name(pid);
    running.target = name ? clean_display_name(*name) : "Process " + std::to_string(pid);
    auto bundle = bundle_id_for_process(*backend_, object, pid);
    if (bundle) running.target_bundle_id = clean_bundle_id(*bundle);
    // The page gets back the form it asked with, not the rewritten "process:" one.
    running.target_id = from_pid ? "pid:" + std::to_string(*from_pid) : given;
  } else {
    running.target = "Entire System";
    running.target_id = given;
  }

  session_.emplace(std::move(session).value());
  // Taken only to publish the result, so status() is not held up while the backend works.
  std::lock_guard status_lock(status_mutex_);
  status_ = std::move(running);
  return {};
}

Result<platform::audio::TapDescription> CaptureState::describe_tap(bool per_process, ObjectId object) {
  platform::audio::TapDescription description;
  description.per_process = per_process;
  if (per_process) {
    description.processes = {object};
    if (!backend_->init_tap_description(true, description.processes)) {
      return Failure{"Failed to init CATapDescription for per-app capture"};
    }
  } else {
    // When the host has no audio object of its own, the list stays empty and system capture goes
    // ahead.
    if (auto own = backend_->translate_pid(own_pid_); own && *own != 0) description.processes = {*own};
    if (!backend_->init_tap_description(false, description.processes)) {
      return Failure{"Failed to init CATapDescription for system capture"};
    }
  }
  description.mute_behavior = 1;
  auto uuid = backend_->create_uuid();
  if (!uuid) return Failure{"Failed to create NSUUID for tap"};
  // open_session() reuses this text as the aggregate's `tap_uid`, so it must be set even when the
  // backend supplies none.
  description.uuid = uuid->text.value_or(fallback_uuid(own_pid_));
  description.name = kTapName;
  return description;
}

// Builds in dependency order: the aggregate names the tap, the callback needs the aggregate, and
// the device starts last. Each resource goes into its Held as soon as it exists, so every early
// return cleans up after itself.
Result<CaptureSession> CaptureState::open_session(bridge::ChannelPtr channel,
                                                  const platform::audio::TapDescription& description) {
  auto* backend = backend_.get();
  // On a failure the unfinished session goes out of scope, releasing what was made so far.
  CaptureSession session;
  auto tap = backend->create_process_tap(description);
  if (!tap) {
    // Another host that took a tap at the same moment is refused in words, not as a status.
    if (auto ready = backend->ready_for_tap(); !ready) return Failure{ready.error()};
    return Failure{"AudioHardwareCreateProcessTap failed: " + tap.error() + ". " + backend->requirement()};
  }
  session.tap = Held(DestroyTap{backend, *tap});

  platform::audio::AggregateDescription aggregate_description;
  aggregate_description.name = kAggregateName;
  // The pid keeps the uid apart from that of another running host.
  aggregate_description.uid = kAggregateUidPrefix + std::to_string(own_pid_);
  aggregate_description.tap_uid = description.uuid;
  auto aggregate = backend->create_aggregate_device(aggregate_description);
  if (!aggregate) return Failure{"AudioHardwareCreateAggregateDevice failed: " + aggregate.error()};
  session.aggregate = Held(DestroyAggregate{backend, *aggregate});

  // On the heap because the callback keeps this address: the session is moved to the caller and
  // into `session_`, and the context must not move with it.
  session.context = std::make_unique<IoContext>(std::move(channel));
  auto io_proc = backend->create_io_proc(*aggregate, &capture_io_proc, session.context.get());
  if (!io_proc) return Failure{"AudioDeviceCreateIOProcID failed: " + io_proc.error()};
  session.io_proc = Held(DestroyIoProc{backend, *aggregate, *io_proc});

  if (auto started = backend->start_device(*aggregate, *io_proc); !started) {
    return Failure{"AudioDeviceStart failed: " + started.error()};
  }
  // Set only after a successful start, so a device that never started is not asked to stop.
  session.started = Held(StopDevice{backend, *aggregate, *io_proc});
  return session;
}

void CaptureState::stop() {
  std::lock_guard session_lock(session_mutex_);
  end_session();
}

// Call with the session mutex held. It also works with no session, in which case it just resets
// the status.
void CaptureState::end_session() {
  // A cycle that runs while the session is torn down sends nothing.
  if (session_ && session_->context) {
    session_->context->active.store(false, std::memory_order_release);
    if (auto dropped = session_->context->channel->dropped_byte_sends()) {
      std::cerr << "[capture] " << dropped << " blocks found no room in the page's stream and were dropped\n";
    }
  }
  // Releases the session before the status is cleared, so a reader may still see it as running
  // during teardown.
  session_.reset();
  std::lock_guard status_lock(status_mutex_);
  status_ = CaptureStatus{};
}

// Returns a copy, so the caller can use it after the lock is gone.
CaptureStatus CaptureState::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

}  // namespace hushwave::capture
