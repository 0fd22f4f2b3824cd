#include "capture/engine.h"

#include <unistd.h>

#include <cstdio>

#include "capture/sample_block.h"
#include "capture/targets.h"

namespace hushwave::capture {
namespace {

using platform::audio::IoBufferList;
using platform::audio::ObjectId;

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json nullable(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

std::string fallback_uuid(int pid) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X-4857-4156-4541-%012llX", static_cast<unsigned>(pid),
                (static_cast<unsigned long long>(pid) * 1000ULL + 1ULL) & 0xFFFFFFFFFFFFULL);
  return text;
}

}  // namespace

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

void capture_io_proc(const IoBufferList* input, IoBufferList* output, void* raw) {
  if (output) {
    for (std::uint32_t i = 0; i < output->count; ++i) {
      auto& buffer = output->buffers[i];
      if (buffer.data && buffer.byte_size) std::fill_n(static_cast<char*>(buffer.data), buffer.byte_size, 0);
    }
  }
  auto* context = static_cast<IoContext*>(raw);
  if (!input || !context->active->load(std::memory_order_acquire) || input->count == 0) return;
  if (input->count == 1) {
    const auto& buffer = input->buffers[0];
    if (buffer.byte_size < 4 || !buffer.data) return;
    auto count = buffer.byte_size / 4;
    const auto* samples = static_cast<const float*>(buffer.data);
    if (buffer.channels == 2) {
      encode_interleaved(samples, count, context->text);
    } else {
      encode_mono_as_stereo(samples, count, context->text);
    }
  } else {
    const auto& left = input->buffers[0];
    const auto& right = input->buffers[1];
    auto frames = std::min(left.byte_size, right.byte_size) / 4;
    if (frames == 0 || !left.data || !right.data) return;
    encode_planar(static_cast<const float*>(left.data), static_cast<const float*>(right.data), frames, context->text);
  }
  context->channel->send_text(context->text);
}

CaptureState::CaptureState(std::shared_ptr<platform::audio::ProcessTapBackend> backend) : backend_(std::move(backend)) {
  backend_->recover_abandoned_taps();
}

CaptureState::~CaptureState() { stop(); }

std::optional<std::string> CaptureState::fail(std::string text) {
  active_->store(false);
  return text;
}

std::optional<std::string> CaptureState::start(bridge::ChannelPtr channel, std::optional<std::string> target_id) {
  if (active_->load()) stop();
  active_->store(true);

  std::string target = target_id.value_or("system");
  const std::string given = target;
  std::optional<int> from_pid;
  if (target.size() >= 4 && target.starts_with("pid:")) {
    auto pid = parse_pid(std::string_view(target).substr(4));
    if (!pid) return fail("Invalid pid target: " + target);
    ObjectId object = backend_->translate_pid(*pid).value_or(0);
    if (object == 0) {
      return fail("Process " + std::to_string(*pid) + " has no active audio object — it may not be producing audio");
    }
    target = "process:" + std::to_string(object);
    from_pid = *pid;
  }
  const bool per_process = target.size() >= 8 && target.starts_with("process:");

  if (!backend_->tap_api_available()) return fail("CATapDescription class not found. " + backend_->requirement());
  if (!backend_->allocate_tap_description()) return fail("Failed to alloc CATapDescription");

  platform::audio::TapDescription description;
  description.per_process = per_process;
  ObjectId object = 0;
  if (per_process) {
    auto parsed = parse_object_id(std::string_view(target).substr(8));
    if (!parsed) return fail("Invalid target: " + target);
    object = *parsed;
    description.processes = {object};
    if (!backend_->init_tap_description(true, description.processes)) {
      return fail("Failed to init CATapDescription for per-app capture");
    }
  } else {
    if (auto own = backend_->translate_pid(static_cast<int>(getpid())); own && *own != 0)
      description.processes = {*own};
    if (!backend_->init_tap_description(false, description.processes)) {
      return fail("Failed to init CATapDescription for system capture");
    }
  }
  description.mute_behavior = 1;
  auto uuid = backend_->create_uuid();
  if (!uuid) return fail("Failed to create NSUUID for tap");
  description.uuid = uuid->text.value_or(fallback_uuid(static_cast<int>(getpid())));
  description.name = kTapName;

  auto tap = backend_->create_process_tap(description);
  if (tap.status != 0) {
    return fail("AudioHardwareCreateProcessTap failed: OSStatus " + std::to_string(tap.status) + ". " +
                backend_->requirement());
  }
  platform::audio::AggregateDescription aggregate_description;
  aggregate_description.name = kAggregateName;
  aggregate_description.uid = kAggregateUidPrefix + std::to_string(getpid());
  aggregate_description.tap_uid = description.uuid;
  auto aggregate = backend_->create_aggregate_device(aggregate_description);
  if (aggregate.status != 0) {
    backend_->destroy_process_tap(tap.id);
    return fail("AudioHardwareCreateAggregateDevice failed: OSStatus " + std::to_string(aggregate.status));
  }
  auto context = std::make_unique<IoContext>(IoContext{std::move(channel), active_, {}});
  auto io_proc = backend_->create_io_proc(aggregate.id, &capture_io_proc, context.get());
  if (io_proc.status != 0) {
    backend_->destroy_aggregate_device(aggregate.id);
    backend_->destroy_process_tap(tap.id);
    context.reset();
    return fail("AudioDeviceCreateIOProcID failed: OSStatus " + std::to_string(io_proc.status));
  }
  if (int status = backend_->start_device(aggregate.id, io_proc.id); status != 0) {
    backend_->destroy_io_proc(aggregate.id, io_proc.id);
    backend_->destroy_aggregate_device(aggregate.id);
    backend_->destroy_process_tap(tap.id);
    context.reset();
    return fail("AudioDeviceStart failed: OSStatus " + std::to_string(status));
  }

  CaptureStatus running;
  running.running = true;
  running.backend = backend_->name();
  running.sample_rate = kSampleRate;
  running.channels = kChannels;
  if (per_process) {
    int pid = from_pid ? *from_pid : backend_->pid_for_process_object(object);
    auto name = backend_->process_name(pid);
    running.target = name ? clean_display_name(*name) : "Process " + std::to_string(pid);
    auto bundle = bundle_id_for_process(*backend_, object, pid);
    if (bundle) running.target_bundle_id = clean_bundle_id(*bundle);
    running.target_id = from_pid ? "pid:" + std::to_string(*from_pid) : given;
  } else {
    running.target = "Entire System";
    running.target_id = given;
  }

  std::lock_guard session_lock(session_mutex_);
  if (session_) teardown(*session_);
  session_ = CaptureSession{std::move(context), io_proc.id, tap.id, aggregate.id};
  std::lock_guard status_lock(status_mutex_);
  status_ = std::move(running);
  return std::nullopt;
}

void CaptureState::stop() {
  active_->store(false);
  std::lock_guard session_lock(session_mutex_);
  if (session_) teardown(*session_);
  session_.reset();
  std::lock_guard status_lock(status_mutex_);
  status_ = CaptureStatus{};
}

void CaptureState::teardown(CaptureSession& session) {
  if (session.io_proc) {
    backend_->stop_device(session.aggregate, session.io_proc);
    backend_->destroy_io_proc(session.aggregate, session.io_proc);
  }
  if (session.aggregate) backend_->destroy_aggregate_device(session.aggregate);
  if (session.tap) backend_->destroy_process_tap(session.tap);
  session.context.reset();
  session.io_proc = session.aggregate = session.tap = 0;
}

CaptureStatus CaptureState::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

}  // namespace hushwave::capture
