#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

// The sound system as the capture engine and native output see it: process objects, process
// taps wrapped in aggregate devices with an IO procedure, and an audio-output library (devices,
// default configuration, streams with data and error callbacks). Backends: platform/linux
// (PulseAudio) and platform/sim (in memory, for tests).
namespace hushwave::platform::audio {

// ---- Capture side ----

using ObjectId = std::uint32_t;  // 0 = none

// One buffer of an IO cycle: `channels` interleaved 32-bit float channels.
struct IoBuffer {
  std::uint32_t channels = 0;
  std::uint32_t byte_size = 0;
  void* data = nullptr;
};

struct IoBufferList {
  std::uint32_t count = 0;
  IoBuffer* buffers = nullptr;
};

// Runs on the sound system's IO thread; must not block.
using IoProc = void (*)(const IoBufferList* input, IoBufferList* output, void* context);

struct TapDescription {
  bool per_process = false;
  // Per-process: the processes tapped. System: the processes excluded.
  std::vector<ObjectId> processes;
  int mute_behavior = 0;  // 1: the tapped processes are no longer heard on their own devices
  std::string uuid;
  std::string name;
};

struct AggregateDescription {
  std::string name;
  std::string uid;
  int is_private = 1;
  int stacked = 0;
  std::string tap_uid;
  int tap_autostart = 1;
};

// A platform call refused with a non-zero status, as the error texts print it: "OSStatus -7".
inline Failure status_failure(int status) { return Failure{"OSStatus " + std::to_string(status)}; }

// Processes that must never be offered as capture targets (sound servers, audio daemons).
struct ExclusionTables {
  std::vector<std::string> bundle_prefixes;     // compared with the lower-cased bundle id
  std::vector<std::string> process_name_parts;  // searched in the lower-cased process name
};

class ProcessTapBackend {
 public:
  virtual ~ProcessTapBackend() = default;

  // The status record's `backend` while capturing, e.g. "pulse-process-tap".
  virtual std::string name() const = 0;
  // What the platform needs for taps, appended to texts of failures it cannot name otherwise.
  virtual std::string requirement() const = 0;
  virtual const ExclusionTables& exclusions() const = 0;
  // This application: the running process and anything it spawned to play audio for it.
  virtual bool is_own_process(int pid) const = 0;

  // Discovery. Failing queries give an empty list, -1, nullopt.
  virtual std::vector<ObjectId> process_objects() = 0;
  virtual int pid_for_process_object(ObjectId object) = 0;
  virtual std::optional<bool> is_running_output(ObjectId object) = 0;
  virtual std::optional<std::string> object_bundle_id(ObjectId object) = 0;
  virtual std::optional<std::string> running_application_bundle_id(int pid) = 0;
  virtual std::optional<std::string> process_name(int pid) = 0;
  // 64 × 64 PNG bytes of the application's icon.
  virtual std::optional<std::string> icon_png(ObjectId object, const std::string& bundle_id) = 0;
  // nullopt: the translation call itself failed.
  virtual std::optional<ObjectId> translate_pid(int pid) = 0;

  // The tap description. Each step can fail as on the original platform.
  virtual bool tap_api_available() = 0;
  virtual bool allocate_tap_description() = 0;
  virtual bool init_tap_description(bool per_process, const std::vector<ObjectId>& processes) = 0;
  struct Uuid {
    std::optional<std::string> text;  // nullopt: the string form could not be read
  };
  virtual std::optional<Uuid> create_uuid() = 0;

  // Whether a tap may be taken now (e.g. no other live Hushwave is capturing); a refusal's text
  // is shown as it is.
  virtual Status ready_for_tap() { return {}; }
  // Each gives the new object's id, or a status_failure.
  virtual Result<ObjectId> create_process_tap(const TapDescription& description) = 0;
  virtual Result<ObjectId> create_aggregate_device(const AggregateDescription& description) = 0;
  virtual Result<ObjectId> create_io_proc(ObjectId device, IoProc proc, void* context) = 0;
  virtual Status start_device(ObjectId device, ObjectId io_proc) = 0;

  virtual void stop_device(ObjectId device, ObjectId io_proc) = 0;
  virtual void destroy_io_proc(ObjectId device, ObjectId io_proc) = 0;
  virtual void destroy_aggregate_device(ObjectId device) = 0;
  virtual void destroy_process_tap(ObjectId tap) = 0;

  // Removes taps left by a Hushwave process that died while capturing, giving back what they
  // took. Called once at start-up.
  virtual void recover_abandoned_taps() = 0;
};

// ---- Output side ----

// Ordered as the output library's format index.
enum class SampleFormat : int { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32 };

struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
};

struct OutputDevice {
  std::string handle;              // backend-private
  std::optional<std::string> uid;  // stable identifier, when the device has one
  std::optional<std::string> name;
};

// Fills `data` (`samples` samples in the stream's format, interleaved) on the library's IO thread.
using DataCallback = std::function<void(void* data, std::size_t samples)>;
using ErrorCallback = std::function<void(const std::string& description)>;

// Releasing (destroying) the stream stops its output; no callback runs after the destructor.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Failures carry the library's description.
  virtual Status play() = 0;
};

class OutputHost {
 public:
  virtual ~OutputHost() = default;
  virtual std::string backend() const = 0;    // short lower-case name
  virtual std::string id_prefix() const = 0;  // the host part of device ids, e.g. "pulse"
  // Failures carry the library's description.
  virtual Result<std::vector<OutputDevice>> devices() = 0;
  virtual std::optional<OutputDevice> default_device() = 0;
  virtual Result<StreamConfig> default_config(const OutputDevice& device) = 0;
  virtual Result<std::unique_ptr<OutputStream>> build_stream(const OutputDevice& device, const StreamConfig& config,
                                                             DataCallback data, ErrorCallback error) = 0;
};

struct Backends {
  std::shared_ptr<ProcessTapBackend> capture;
  std::shared_ptr<OutputHost> output;
};

}  // namespace hushwave::platform::audio
