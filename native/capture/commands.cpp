/*
 * Exposes audio capture to the page as four dispatcher commands, each a thin wrapper that calls
 * the capture code and turns the result into a Reply.
 */
#include "capture/commands.h"

#include "capture/targets.h"

namespace hushwave::capture {

// The handlers keep a reference to `state`, so it must outlive the dispatcher's use of them.
void register_capture_commands(bridge::Dispatcher& dispatcher, CaptureState& state) {
  using bridge::RunOn;
  // Starting and stopping talk to the sound server and may wait on it: never on the main loop.
  dispatcher.add_command(
      "start_capture",
      [&state](const bridge::Args& args) {
        auto channel = args.channel("channel");
        auto started = state.start(std::move(channel), args.optional<std::string>("targetId"));
        return started ? bridge::Reply::success() : bridge::Reply::failure(started.error());
      },
      RunOn::Worker);
  dispatcher.add_command(
      "stop_capture",
      [&state](const bridge::Args&) {
        state.stop();
        return bridge::Reply::success();
      },
      RunOn::Worker);
  // Runs on the main loop by default. That is fine because status() only copies a struct under a
  // lock that start() does not hold while it waits on the backend.
  dispatcher.add_command("get_capture_status",
                         [&state](const bridge::Args&) { return bridge::Reply::success(to_json(state.status())); });
  dispatcher.add_command(
      "list_capture_targets",
      [&state](const bridge::Args&) {
        Json list = Json::array();
        // Asks the audio backend, hence the worker.
        for (const auto& target : list_capture_targets(state.backend())) list.push_back(to_json(target));
        return bridge::Reply::success(std::move(list));
      },
      RunOn::Worker);
}

}  // namespace hushwave::capture
