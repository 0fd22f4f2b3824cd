/*
 * Drives the media player commands through a test host whose desktop side is simulated. Actions
 * from the desktop travel through the event loop to the channel given by the latest start, and
 * state from the app is checked before it is handed on. The simulated player records starts and
 * accepted states, so the tests can also prove that a refused call had no effect.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_media_session.h"
#include "test_host.h"

namespace {

using hushwave::Json;
using hushwave::bridge::Channel;
using hushwave::platform::sim::SimMediaPlayerExport;

// A complete, valid state with the given fields replaced, so a bad case differs from a good one in
// just the fields it names.
Json state(Json changes = Json::object()) {
  Json s{{"playbackStatus", "Playing"}, {"title", "Lofi Girl"}, {"artist", "Hushwave"},
         {"artUrl", nullptr},           {"volume", 0.8},        {"canGoNext", true},
         {"canGoPrevious", false},      {"canPlay", true},      {"canPause", true}};
  s.update(changes);
  return s;
}

struct PlayerHost {
  hushwave::testing::TestHost host;
  // Refers into `host`, so it must stay declared after it: members are initialised in order of
  // declaration.
  SimMediaPlayerExport& player = static_cast<SimMediaPlayerExport&>(*host.services.media_player);
  std::vector<std::pair<std::uint64_t, Json>> messages;

  hushwave::bridge::Reply start(std::uint64_t id) {
    // The callback keeps `this`, so a PlayerHost must stay where it was built while its channels
    // are in use.
    auto channel = std::make_shared<Channel>(id, host.loop, [this](std::uint64_t from, const std::string& text) {
      messages.emplace_back(from, Json::parse(text));
    });
    return host.call("start_media_player", {{"channel", {{"$channel", id}}}},
                     [channel](std::uint64_t) { return channel; });
  }
};

TEST(MediaPlayerCommands, DesktopActionsReachTheLatestChannel) {
  PlayerHost h;
  ASSERT_TRUE(h.start(1).ok);
  h.player.act({"playPause", std::nullopt});
  ASSERT_TRUE(h.start(2).ok);
  h.player.act({"setVolume", 0.5});
  // The messages are compared after the loop has run. The first action belongs to channel 1
  // although channel 2 had replaced it by then, and its missing volume arrives as null.
  h.host.loop.run_until_idle();
  EXPECT_EQ(h.messages,
            (std::vector<std::pair<std::uint64_t, Json>>{{1, {{"action", "playPause"}, {"volume", nullptr}}},
                                                         {2, {{"action", "setVolume"}, {"volume", 0.5}}}}));
  EXPECT_EQ(h.player.starts, 2);

  h.player.start_failure = "No session bus";
  EXPECT_EQ(h.start(3).error, "No session bus");
}

TEST(MediaPlayerCommands, StateIsCheckedBeforeItReachesTheDesktop) {
  PlayerHost h;
  ASSERT_TRUE(h.host.call("set_media_player_state", state({{"artUrl", "https://example.com/a.png"}})).ok);
  ASSERT_TRUE(h.host.call("set_media_player_state", state({{"artUrl", "data:image/png;base64,AA=="}})).ok);
  ASSERT_TRUE(h.host.call("set_media_player_state", state({{"artUrl", "FILE:///tmp/a.png"}, {"volume", 0}})).ok);
  ASSERT_EQ(h.player.states.size(), 3u);
  EXPECT_EQ(h.player.states[0].art_url, "https://example.com/a.png");
  EXPECT_EQ(h.player.states[2].volume, 0);
  EXPECT_EQ(h.player.states[0].title, "Lofi Girl");
  EXPECT_TRUE(h.player.states[0].can_go_next);
  EXPECT_FALSE(h.player.states[0].can_go_previous);

  // A null text means that only the refusal is checked, not its wording. The explicit length 3
  // keeps the NUL inside the title; a plain literal would end at "a".
  const std::pair<Json, const char*> bad[] = {
      {state({{"playbackStatus", "playing"}}),
       "playbackStatus must be \"Playing\", \"Paused\" or \"Stopped\", not \"playing\""},
      {state({{"artUrl", "javascript:alert(1)"}}), "artUrl must be an http:, https:, file: or data: address"},
      {state({{"artUrl", "httpx://a"}}), "artUrl must be an http:, https:, file: or data: address"},
      {state({{"volume", 1.5}}), "volume must be a number from 0 to 1"},
      {state({{"volume", -0.1}}), "volume must be a number from 0 to 1"},
      {state({{"title", std::string("a\0b", 3)}}), "title must not contain a NUL character"},
      {state({{"canPause", "yes"}}), nullptr},
      {state({{"title", nullptr}}), nullptr},
  };
  for (const auto& [args, error] : bad) {
    auto reply = h.host.call("set_media_player_state", args);
    EXPECT_FALSE(reply.ok) << args.dump();
    if (error) {
      EXPECT_EQ(reply.error, error);
    }
  }
  // Still the three states accepted above, so no refused one got through.
  EXPECT_EQ(h.player.states.size(), 3u);
}

}  // namespace
