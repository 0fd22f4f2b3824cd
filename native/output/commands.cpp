#include "output/commands.h"

#include "output/devices.h"

namespace hushwave::output {

void register_output_commands(bridge::Dispatcher& dispatcher, OutputPlaybackState& state) {
  using bridge::Reply;
  using bridge::RunOn;
  // Everything that asks the sound server runs off the main loop; push and status only take locks.
  dispatcher.add_command(
      "list_native_output_devices",
      [&state](const bridge::Args&) {
        auto listed = list_devices(state.host());
        if (auto* error = std::get_if<std::string>(&listed)) return Reply::failure(*error);
        Json list = Json::array();
        for (const auto& device : std::get<std::vector<ListedDevice>>(listed)) list.push_back(to_json(device));
        return Reply::success(std::move(list));
      },
      RunOn::Worker);
  dispatcher.add_command(
      "get_native_output_routing_status",
      [&state](const bridge::Args&) { return Reply::success(to_json(routing_status(state.host()))); }, RunOn::Worker);
  dispatcher.add_command(
      "probe_native_output_device",
      [&state](const bridge::Args& args) {
        return Reply::success(to_json(state.probe(args.optional<std::string>("deviceId"))));
      },
      RunOn::Worker);
  dispatcher.add_command(
      "start_native_output_playback",
      [&state](const bridge::Args& args) {
        auto started = state.start(args.optional<std::string>("deviceId"));
        if (auto* error = std::get_if<std::string>(&started)) return Reply::failure(*error);
        return Reply::success(to_json(std::get<PlaybackStatus>(started)));
      },
      RunOn::Worker);
  dispatcher.add_command(
      "stop_native_output_playback",
      [&state](const bridge::Args&) {
        state.stop();
        return Reply::success();
      },
      RunOn::Worker);
  dispatcher.add_command("push_native_output_samples", [&state](const bridge::Args& args) {
    auto numbers = args.required<std::vector<double>>("samples");
    std::vector<float> samples(numbers.begin(), numbers.end());
    auto error = state.push(samples);
    return error ? Reply::failure(*error) : Reply::success();
  });
  dispatcher.add_command("get_native_output_playback_status",
                         [&state](const bridge::Args&) { return Reply::success(to_json(state.status())); });
}

}  // namespace hushwave::output
