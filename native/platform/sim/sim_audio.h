#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"

// An in-memory sound system for unit tests: scripted processes and devices, injectable failures
// at every platform step, a log of tap/device calls, and IO cycles driven by the test.
// The tap backend may be called from several threads, as the real one is; the knobs are set
// before it is used.
namespace hushwave::platform::sim {

struct SimProcess {
  audio::ObjectId object = 0;
  int pid = 0;
  std::optional<bool> running_output = true;  // nullopt: the query fails
  std::optional<std::string> object_bundle_id;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> name;
  std::optional<std::string> icon_png;
};

class SimProcessTapBackend final : public audio::ProcessTapBackend {
 public:
  std::vector<SimProcess> processes;
  int own_pid;
  bool tap_api = true;
  bool allocate_ok = true;
  bool init_ok = true;
  std::optional<Uuid> uuid = Uuid{"5E1F0000-0000-4000-8000-000000000001"};
  bool translate_fails = false;
  int tap_status = 0;
  int aggregate_status = 0;
  int io_proc_status = 0;
  int start_status = 0;
  int refuse_every = 1;                // with start_status: only every n-th device start is refused
  std::optional<std::string> refusal;  // what ready_for_tap refuses with, once it has said yes
  int ready_before_refusal = 0;        // that many times

  std::vector<std::string> calls;  // "create_tap 1", "stop 2", …; read once the callers are done
  std::optional<audio::TapDescription> last_tap;
  int recoveries = 0;

  SimProcessTapBackend();

  // Runs one IO cycle of the started device, if any, as the IO thread would: never after the
  // procedure was destroyed. Returns whether an IO procedure ran.
  bool cycle(const audio::IoBufferList* input);
  int live_taps() const;
  int peak_taps() const;  // the most that were alive at once
  int live_aggregates() const;
  int live_io_procs() const;

  std::string name() const override { return "sim-process-tap"; }
  std::string requirement() const override { return "Requires a running PulseAudio or PipeWire sound server."; }
  const audio::ExclusionTables& exclusions() const override { return exclusions_; }
  bool is_own_process(int pid) const override { return pid == own_pid; }
  std::vector<audio::ObjectId> process_objects() override;
  int pid_for_process_object(audio::ObjectId object) override;
  std::optional<bool> is_running_output(audio::ObjectId object) override;
  std::optional<std::string> object_bundle_id(audio::ObjectId object) override;
  std::optional<std::string> running_application_bundle_id(int pid) override;
  std::optional<std::string> process_name(int pid) override;
  std::optional<std::string> icon_png(audio::ObjectId object, const std::string& bundle_id) override;
  std::optional<audio::ObjectId> translate_pid(int pid) override;
  bool tap_api_available() override { return tap_api; }
  bool allocate_tap_description() override { return allocate_ok; }
  bool init_tap_description(bool, const std::vector<audio::ObjectId>&) override { return init_ok; }
  std::optional<Uuid> create_uuid() override { return uuid; }
  Status ready_for_tap() override;
  Result<audio::ObjectId> create_process_tap(const audio::TapDescription& description) override;
  Result<audio::ObjectId> create_aggregate_device(const audio::AggregateDescription& description) override;
  Result<audio::ObjectId> create_io_proc(audio::ObjectId device, audio::IoProc proc, void* context) override;
  Status start_device(audio::ObjectId device, audio::ObjectId io_proc) override;
  void stop_device(audio::ObjectId device, audio::ObjectId io_proc) override;
  void destroy_io_proc(audio::ObjectId device, audio::ObjectId io_proc) override;
  void destroy_aggregate_device(audio::ObjectId device) override;
  void destroy_process_tap(audio::ObjectId tap) override;
  void recover_abandoned_taps() override { ++recoveries; }

 private:
  const SimProcess* find(audio::ObjectId object) const;
  const SimProcess* find_pid(int pid) const;

  audio::ExclusionTables exclusions_;
  mutable std::mutex mutex_;  // guards what follows, and `calls` and `last_tap`
  audio::ObjectId next_id_ = 100;
  int starts_ = 0;
  int ready_answers_ = 0;
  std::size_t peak_taps_ = 0;
  std::map<audio::ObjectId, std::string> taps_;
  std::set<audio::ObjectId> aggregates_;
  struct Proc {
    audio::ObjectId device;
    audio::IoProc proc;
    void* context;
    bool started = false;
  };
  std::map<audio::ObjectId, Proc> procs_;
};

class SimOutputStream;

class SimOutputHost final : public audio::OutputHost {
 public:
  struct Device {
    audio::OutputDevice device;
    Result<audio::StreamConfig> config;
  };
  std::vector<Device> devices_list;
  std::optional<std::string> default_uid;
  std::optional<std::string> enumerate_error;
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;

  // The stream built last, while it lives.
  SimOutputStream* stream = nullptr;
  int streams_built = 0;

  std::string backend() const override { return "sim"; }
  std::string id_prefix() const override { return "pulse"; }
  Result<std::vector<audio::OutputDevice>> devices() override;
  std::optional<audio::OutputDevice> default_device() override;
  Result<audio::StreamConfig> default_config(const audio::OutputDevice& device) override;
  Result<std::unique_ptr<audio::OutputStream>> build_stream(const audio::OutputDevice& device,
                                                            const audio::StreamConfig& config, audio::DataCallback data,
                                                            audio::ErrorCallback error) override;
};

class SimOutputStream final : public audio::OutputStream {
 public:
  SimOutputStream(SimOutputHost& host, audio::StreamConfig config, audio::DataCallback data,
                  audio::ErrorCallback error);
  ~SimOutputStream() override;
  Status play() override;

  // One device cycle of `samples` samples: the raw bytes the callback wrote.
  std::vector<unsigned char> render(std::size_t samples);
  void fail(const std::string& description) { error_(description); }

  audio::StreamConfig config;
  bool playing = false;

 private:
  SimOutputHost& host_;
  audio::DataCallback data_;
  audio::ErrorCallback error_;
};

audio::Backends make_sim_backends();

}  // namespace hushwave::platform::sim
