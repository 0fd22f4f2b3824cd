#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/audio.h"
#include "platform/linux/pulse_connection.h"
#include "platform/linux/tap_journal.h"

namespace hushwave::platform::linux_pulse {

// Process taps over PulseAudio: a process object is a client; the tap is a null sink that the
// tapped sink-inputs are moved to (so they are no longer heard), following new ones while it
// lives; the aggregate device is a record stream on the tap's monitor, and its read callback
// drives the IO procedure.
class PulseCapture final : public audio::ProcessTapBackend {
 public:
  explicit PulseCapture(std::shared_ptr<PulseConnection> connection);
  ~PulseCapture() override;

  std::string name() const override { return "pulse-process-tap"; }
  std::string requirement() const override { return "Requires a running PulseAudio or PipeWire sound server."; }
  const audio::ExclusionTables& exclusions() const override { return exclusions_; }
  bool is_own_process(int pid) const override;

  std::vector<audio::ObjectId> process_objects() override;
  int pid_for_process_object(audio::ObjectId object) override;
  std::optional<bool> is_running_output(audio::ObjectId object) override;
  std::optional<std::string> object_bundle_id(audio::ObjectId object) override;
  std::optional<std::string> running_application_bundle_id(int pid) override;
  std::optional<std::string> process_name(int pid) override;
  std::optional<std::string> icon_png(audio::ObjectId object, const std::string& bundle_id) override;
  std::optional<audio::ObjectId> translate_pid(int pid) override;

  bool tap_api_available() override;
  bool allocate_tap_description() override { return true; }
  bool init_tap_description(bool, const std::vector<audio::ObjectId>&) override { return true; }
  std::optional<Uuid> create_uuid() override;
  audio::Created create_process_tap(const audio::TapDescription& description) override;
  audio::Created create_aggregate_device(const audio::AggregateDescription& description) override;
  audio::Created create_io_proc(audio::ObjectId device, audio::IoProc proc, void* context) override;
  int start_device(audio::ObjectId device, audio::ObjectId io_proc) override;
  void stop_device(audio::ObjectId device, audio::ObjectId io_proc) override;
  void destroy_io_proc(audio::ObjectId device, audio::ObjectId io_proc) override;
  void destroy_aggregate_device(audio::ObjectId device) override;
  void destroy_process_tap(audio::ObjectId tap) override;
  void recover_abandoned_taps() override;

  struct Tap;
  struct Aggregate;

 private:
  // Object ids are client indices + 1, so client 0 is not "none".
  static audio::ObjectId object_of(std::uint32_t client) { return client + 1; }
  static std::uint32_t client_of(audio::ObjectId object) { return object - 1; }

  bool takes(const Tap& tap, const SinkInputInfo& input, const std::map<std::uint32_t, int>& client_pids) const;
  void follow(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index);
  void adopt(pa_context* c, const pa_sink_input_info& info);
  void restore(PulseConnection::Lock& lock, Tap& tap);
  void journal(const Tap& tap) const;

  std::shared_ptr<PulseConnection> connection_;
  audio::ExclusionTables exclusions_;
  int own_pid_;
  audio::ObjectId next_id_ = 1;
  // Guarded by the mainloop lock: the following callbacks read them on the mainloop thread.
  std::map<audio::ObjectId, std::unique_ptr<Tap>> taps_;
  std::map<audio::ObjectId, std::unique_ptr<Aggregate>> aggregates_;
};

}  // namespace hushwave::platform::linux_pulse
