// Host → page events: the closed registry, ordering across threads, waiting for a page.
#include "bridge/host_events.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sim/sim_event_loop.h"

using hushwave::Json;
using hushwave::bridge::EventRegistry;
using hushwave::bridge::FieldKind;
using hushwave::bridge::HostEvents;

namespace {

// A small registry of the tests' own, so they do not depend on the shipped event list. Being
// static, it stays alive for every HostEvents that is given a reference to it.
const EventRegistry& tick_registry() {
  static const EventRegistry registry{
      {"tick", {{"source", FieldKind::Number}, {"seq", FieldKind::Number}}},
      {"tray-action", {{"id", FieldKind::String}}},
  };
  return registry;
}

struct Received {
  std::string name;
  Json payload;
};

// Stands in for a loaded page and records what it is sent. The sink holds `this`, so a Page must
// stay where it is and outlive any delivery while connected.
struct Page {
  std::vector<Received> seen;
  std::vector<std::thread::id> threads;
  HostEvents::Sink sink() {
    return [this](const std::string& name, const std::string& payload) {
      seen.push_back({name, Json::parse(payload)});
      // Remembers the delivering thread, to prove later that events emitted elsewhere are handed
      // over on the loop's thread.
      threads.push_back(std::this_thread::get_id());
    };
  }
  std::vector<int> seqs() const {
    std::vector<int> out;
    // at() throws if an event has no "seq", so this is for pages that received just "tick" events.
    for (const auto& r : seen) out.push_back(r.payload.at("seq").get<int>());
    return out;
  }
};

}  // namespace

TEST(HostEvents, RegistryRefusesUnknownNamesAndWrongShapes) {
  struct Case {
    const char* name;
    Json payload;
    const char* error;  // empty: accepted
  };
  // The first two are accepted, and a fraction counts as a number. The rest each break one rule: a
  // name that is not registered (underscore for hyphen), a payload that is no object, a missing
  // field, a wrong kind, and a field too many.
  const Case cases[] = {
      {"tray-action", Json{{"id", "quit"}}, ""},
      {"tick", Json{{"source", 1}, {"seq", 2.5}}, ""},
      {"tray_action", Json{{"id", "quit"}}, "Unknown host event: tray_action"},
      {"", Json::object(), "Unknown host event: "},
      {"tray-action", Json::array({"quit"}), "Host event tray-action: payload must be an object"},
      {"tray-action", nullptr, "Host event tray-action: payload must be an object"},
      {"tray-action", Json::object(), "Host event tray-action: `id` is missing"},
      {"tray-action", Json{{"id", 3}}, "Host event tray-action: `id` must be a string"},
      {"tick", Json{{"source", "1"}, {"seq", 2}}, "Host event tick: `source` must be a number"},
      {"tray-action", Json{{"id", "quit"}, {"extra", true}},
       "Host event tray-action: `extra` is not part of its payload"},
  };
  for (const auto& c : cases) {
    auto checked = tick_registry().check(c.name, c.payload);
    EXPECT_EQ(checked.error(), c.error) << c.name << ' ' << c.payload.dump();
  }
}

TEST(HostEvents, ShippedRegistryKnowsRouteProgress) {
  const auto& registry = hushwave::bridge::host_event_registry();
  EXPECT_TRUE(registry.check("route-progress", Json{{"requestId", "r1"}, {"route", "echo"}, {"progress", 0.5}}));
  // A number where the request id should be is refused, not converted to text.
  EXPECT_EQ(registry.check("route-progress", Json{{"requestId", 1}, {"route", "echo"}, {"progress", 0.5}}).error(),
            "Host event route-progress: `requestId` must be a string");
}

TEST(HostEvents, RefusedEventsNeverReachThePage) {
  hushwave::platform::sim::SimEventLoop loop;
  HostEvents events(loop, tick_registry());
  Page page;
  events.connect(page.sink());
  EXPECT_FALSE(events.emit("nope", Json::object()));
  EXPECT_FALSE(events.emit("tray-action", Json{{"id", 1}}));
  EXPECT_TRUE(events.emit("tray-action", Json{{"id", "show"}}));
  loop.run_until_idle();
  // Of three emits the two refused ones must leave no trace, so exactly one delivery is seen.
  ASSERT_EQ(page.seen.size(), 1u);
  EXPECT_EQ(page.seen[0].name, "tray-action");
  EXPECT_EQ(page.seen[0].payload, (Json{{"id", "show"}}));
}

TEST(HostEvents, EventsFromManyThreadsArriveOnTheLoopInEachThreadsOrder) {
  hushwave::platform::sim::SimEventLoop loop;
  // The bound lies well above the 4 × 500 = 2000 events, so none is dropped if the loop falls
  // behind the threads.
  HostEvents events(loop, tick_registry(), 100000);
  Page page;
  events.connect(page.sink());
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  {
    std::vector<std::jthread> threads;
    for (int source = 0; source < kThreads; ++source) {
      // `source` is captured by value, since the loop variable changes while the threads run.
      threads.emplace_back([&events, source] {
        for (int seq = 0; seq < kEach; ++seq) ASSERT_TRUE(events.emit("tick", Json{{"source", source}, {"seq", seq}}));
      });
    }
    // The loop delivers while the threads still emit.
    while (page.seen.size() < static_cast<std::size_t>(kThreads * kEach)) {
      // Zero means there was nothing to run, so the thread gives way to the emitters instead of
      // spinning.
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
  }
  std::vector<int> next(kThreads, 0);
  for (const auto& r : page.seen) {
    int source = r.payload.at("source").get<int>();
    // Events of different threads may interleave freely, so each source has its own counter. A
    // lost, repeated or swapped event breaks the count at that point.
    EXPECT_EQ(r.payload.at("seq").get<int>(), next[source]++) << "source " << source;
  }
  // This test thread is the one that runs the loop, so every delivery must carry its id.
  for (auto id : page.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(HostEvents, EventsWaitForThePageAndKeepTheirOrder) {
  hushwave::platform::sim::SimEventLoop loop;
  HostEvents events(loop, tick_registry());
  Page page;
  for (int seq = 0; seq < 3; ++seq) ASSERT_TRUE(events.emit("tick", Json{{"source", 0}, {"seq", seq}}));
  // Running the loop with no page connected must neither deliver nor discard the three events.
  loop.run_until_idle();
  EXPECT_TRUE(page.seen.empty());

  events.connect(page.sink());
  // Emitted after the connect but before the loop runs, so it has to queue behind the waiting 0, 1
  // and 2.
  ASSERT_TRUE(events.emit("tick", Json{{"source", 0}, {"seq", 3}}));
  loop.run_until_idle();
  EXPECT_EQ(page.seqs(), (std::vector<int>{0, 1, 2, 3}));

  // A reload: what is emitted meanwhile goes to the new page, not the old one.
  events.disconnect();
  ASSERT_TRUE(events.emit("tick", Json{{"source", 0}, {"seq", 4}}));
  loop.run_until_idle();
  // Still the four from before the disconnect.
  EXPECT_EQ(page.seen.size(), 4u);
  Page reloaded;
  events.connect(reloaded.sink());
  loop.run_until_idle();
  // The new page gets just what was waiting; events already delivered are not replayed.
  EXPECT_EQ(reloaded.seqs(), (std::vector<int>{4}));
}

TEST(HostEvents, DisconnectBetweenEmitAndDrainKeepsTheEvent) {
  hushwave::platform::sim::SimEventLoop loop;
  HostEvents events(loop, tick_registry());
  Page page;
  events.connect(page.sink());
  ASSERT_TRUE(events.emit("tick", Json{{"source", 0}, {"seq", 0}}));
  events.disconnect();  // the drain is already queued on the loop
  loop.run_until_idle();
  // The queued drain finds no page and has to leave the event where it is.
  EXPECT_TRUE(page.seen.empty());
  // Nothing new is emitted from here on, so the connect itself must bring about the delivery.
  events.connect(page.sink());
  loop.run_until_idle();
  EXPECT_EQ(page.seqs(), (std::vector<int>{0}));
}

TEST(HostEvents, WaitingEventsAreBoundedAndTheOldestGoFirst) {
  hushwave::platform::sim::SimEventLoop loop;
  // Room for three: seq 3 pushes out 0 and seq 4 pushes out 1, which leaves 2, 3 and 4. The emits
  // still report success, as dropping an old event is no error for the new one.
  HostEvents events(loop, tick_registry(), 3);
  for (int seq = 0; seq < 5; ++seq) ASSERT_TRUE(events.emit("tick", Json{{"source", 0}, {"seq", seq}}));
  Page page;
  events.connect(page.sink());
  loop.run_until_idle();
  EXPECT_EQ(page.seqs(), (std::vector<int>{2, 3, 4}));
}
