#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/linux/monitor_reader.h"
#include "platform/linux/pulse_connection.h"
#include "platform/linux/tap_journal.h"

namespace hushwave::platform::linux_pulse {

// Process taps over PulseAudio (or PipeWire's pulse server): a process object is a client; the
// tap is a null sink that the tapped sink-inputs are moved to (so they are no longer heard),
// following new ones while it lives; the default sink never changes, so other programs'
// recordings stay where they are. At the end each stream goes back and is seen there before the
// tap goes. A record stream on the tap's monitor runs from before the first stream is moved until
// the last is given back; while the aggregate device runs, its fragments drive the IO procedure.
// The mainloop thread delivers the captured (and the played) audio, so it never waits on a file
// or on /proc: its sink-input events are only queued, and a follower thread of our own reads
// /proc, writes the tap journal and moves the streams. Neither happens with the mainloop lock
// held, since that would stall the mainloop thread as well.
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
  Status ready_for_tap() override;
  Result<audio::ObjectId> create_process_tap(const audio::TapDescription& description) override;
  Result<audio::ObjectId> create_aggregate_device(const audio::AggregateDescription& description) override;
  Result<audio::ObjectId> create_io_proc(audio::ObjectId device, audio::IoProc proc, void* context) override;
  Status start_device(audio::ObjectId device, audio::ObjectId io_proc) override;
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

  struct Event {
    int kind;  // PA_SUBSCRIPTION_EVENT_NEW or _REMOVE
    std::uint32_t index;
  };

  // Whether the tap takes a stream of process `pid` (-1: unknown); `own`: that process is this
  // application. Reads nothing.
  static bool takes(const Tap& tap, const SinkInputInfo& input, int pid, bool own);
  // On the mainloop thread: hands the event to the follower.
  void queue(pa_subscription_event_type_t type, std::uint32_t index);
  void follow_events();
  void adopt(std::uint32_t index);
  void forget(std::uint32_t index);
  // Sink-input index → the sink it is sent to.
  using Placements = std::map<std::uint32_t, std::string>;
  // Where a stream on the tap goes back to ("": nowhere known), and on PipeWire the node whose
  // target is removed to bring it there, rather than a move.
  struct Return {
    std::uint32_t input = 0;
    std::string home;
    std::optional<std::uint32_t> node;
  };
  // With the mainloop lock held: how each stream on the tap goes back.
  std::vector<Return> plan_return(PulseConnection::Lock& lock, const Tap& tap);
  // Without the mainloop lock: until each stream is where it should be, or is gone, or `tap` (if
  // any) is; the ones not `released` are sent again meanwhile.
  void settle(Placements wanted, const std::set<std::uint32_t>& released = {}, audio::ObjectId tap = 0);
  // Without the mainloop lock: gives everything back, then removes the tap.
  void restore(Tap& tap);
  // Without the mainloop lock: writes what the tap has taken, as it stands, while it exists.
  Status journal(audio::ObjectId tap);
  // Other processes' taps on the server: owner pid and sink index.
  std::vector<std::pair<int, std::uint32_t>> foreign_taps(PulseConnection::Lock& lock);
  // A tap that failed after it was journaled, before it took anything.
  void discard(audio::ObjectId tap);
  // With the mainloop lock held: the reader of an aggregate's tap, if both still exist.
  MonitorReader* reader_of(const Aggregate& aggregate);
  // With the mainloop lock held: the aggregate's IO procedure gets no more fragments.
  void halt(const Aggregate& aggregate);

  std::shared_ptr<PulseConnection> connection_;
  audio::ExclusionTables exclusions_;
  int own_pid_;
  // Lock order: journal, then mainloop. Keeps each journal write and the state it shows in step.
  std::mutex journal_mutex_;
  // Guarded by the mainloop lock.
  audio::ObjectId next_id_ = 1;
  std::map<audio::ObjectId, std::unique_ptr<Tap>> taps_;
  std::map<audio::ObjectId, std::unique_ptr<Aggregate>> aggregates_;
  std::vector<Event> events_;
  std::vector<std::pair<audio::ObjectId, Placements>> unsettled_;  // taken at start, for the follower
  bool stopping_ = false;
  std::thread follower_;  // last: it starts once everything above exists
};

}  // namespace hushwave::platform::linux_pulse
