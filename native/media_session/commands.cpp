/*
 * Binds the media commands to the dispatcher as thin handlers that read arguments, call the reader
 * or the desktop player, and turn the outcome into a reply.
 */
#include "media_session/commands.h"

#include "media_session/own_player_rules.h"

namespace hushwave::media_session {

// Each handler holds its own shared_ptr, so the reader lives as long as either handler does.
// Finding nothing playing can still be a success, carrying the empty record.
void register_media_session_commands(bridge::Dispatcher& dispatcher, std::shared_ptr<MediaReader> reader) {
  using bridge::Reply;
  dispatcher.add_command(
      "get_now_playing",
      [reader](const bridge::Args& args) {
        auto record = reader->now_playing(args.optional<std::string>("captureTargetBundleId"));
        return record ? Reply::success(to_json(*record)) : Reply::failure(record.error());
      },
      bridge::RunOn::Worker);
  dispatcher.add_command(
      "media_command",
      [reader](const bridge::Args& args) {
        auto action = args.required<std::string>("action");
        auto done = reader->command(action, args.optional<double>("seekTime"));
        return done ? Reply::success() : Reply::failure(done.error());
      },
      bridge::RunOn::Worker);
}

// The handlers keep the bare pointer, so a non-null player must outlive them.
void register_media_player_commands(bridge::Dispatcher& dispatcher, platform::MediaPlayerExport* player) {
  using bridge::Reply;
  constexpr const char* kUnavailable = "The desktop's media controls are not available here";
  dispatcher.add_command("start_media_player", [player](const bridge::Args& args) {
    auto channel = args.channel("channel");
    if (!player) return Reply::failure(kUnavailable);
    // The callback takes its own copy of the channel, because the player may report actions after
    // this handler has returned.
    auto started =
        player->start([channel](const platform::ExportedPlayerAction& action) { channel->send(to_json(action)); });
    return started ? Reply::success() : Reply::failure(started.error());
  });
  dispatcher.add_command("set_media_player_state", [player](const bridge::Args& args) {
    // Decoding comes before the null check, so a malformed state gets its own error even where no
    // player is available.
    auto state = decode_player_state(args);
    if (!state) return Reply::failure(state.error());
    if (!player) return Reply::failure(kUnavailable);
    player->set_state(*state);
    return Reply::success();
  });
}

}  // namespace hushwave::media_session
