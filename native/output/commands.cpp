/*
 * Registers the commands through which the page lists and probes sound devices, starts and stops
 * playback, pushes samples and reads the status. The handlers translate between JSON and one
 * shared OutputPlaybackState, which they hold by reference, so it must outlive the dispatcher's
 * use of them. Worker commands and the others can touch that state from different threads, so
 * changes to it must allow for calls that overlap.
 */
#include "output/commands.h"

#include <algorithm>
#include <limits>

#include "output/devices.h"

namespace hushwave::output {
namespace {

// Narrowing a JSON number beyond float's range is undefined; the device conversion clamps to
// full scale anyway, so clamping here changes nothing audible.
float to_sample(double value) {
  // JSON numbers arrive as doubles, and a value such as 1e300 is brought down to the largest float
  // before the cast.
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

}  // namespace

void register_output_commands(bridge::Dispatcher& dispatcher, OutputPlaybackState& state) {
  using bridge::Reply;
  using bridge::RunOn;
  // Everything that asks the sound server runs off the main loop; push and status never wait on it.
  dispatcher.add_command(
      "list_native_output_devices",
      [&state](const bridge::Args&) {
        auto listed = list_devices(state.host());
        if (!listed) return Reply::failure(listed.error());
        Json list = Json::array();
        for (const auto& device : *listed) list.push_back(to_json(device));
        return Reply::success(std::move(list));
      },
      RunOn::Worker);
  dispatcher.add_command(
      "get_native_output_routing_status",
      [&state](const bridge::Args&) { return Reply::success(to_json(routing_status(state.host()))); }, RunOn::Worker);
  dispatcher.add_command(
      "probe_native_output_device",
      [&state](const bridge::Args& args) {
        // There is no failure reply here: whatever probe finds out, good or bad, travels inside
        // the JSON result.
        return Reply::success(to_json(state.probe(args.optional<std::string>("deviceId"))));
      },
      RunOn::Worker);
  dispatcher.add_command(
      "start_native_output_playback",
      [&state](const bridge::Args& args) {
        // Without a deviceId an empty optional is passed on, and the choice of device is left to
        // start.
        auto started = state.start(args.optional<std::string>("deviceId"));
        if (!started) return Reply::failure(started.error());
        return Reply::success(to_json(*started));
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
    // Sized beforehand because transform writes into existing elements. The buffer ends with this
    // handler, so push must not hold on to it after returning.
    std::vector<float> samples(numbers.size());
    std::transform(numbers.begin(), numbers.end(), samples.begin(), to_sample);
    auto pushed = state.push(samples);
    return pushed ? Reply::success() : Reply::failure(pushed.error());
  });
  dispatcher.add_command("get_native_output_playback_status",
                         [&state](const bridge::Args&) { return Reply::success(to_json(state.status())); });
}

}  // namespace hushwave::output
