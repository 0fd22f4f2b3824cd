// A channel's byte stream: what its sender may rely on, and how the page's request finds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/page_server.h"
#include "platform/sim/sim_byte_streams.h"
#include "platform/sim/sim_event_loop.h"

namespace {

using hushwave::bridge::Args;
using hushwave::bridge::Channel;
using hushwave::bridge::Reply;
using hushwave::platform::ByteStreamReader;
using hushwave::platform::PageRequest;
using hushwave::platform::PageResponse;
using hushwave::platform::sim::SimByteStreams;
using Bytes = std::vector<std::uint8_t>;

// Bytes count up from `first` and wrap after 255, so blocks with different starts can be told
// apart once joined.
Bytes block(std::size_t size, std::uint8_t first) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

// Everything readable now, and whether the stream has ended.
std::pair<Bytes, bool> drain(ByteStreamReader& reader) {
  // The false flag means only that nothing more is readable yet. The 100-byte piece is smaller
  // than most blocks sent here, so a block is usually put together from several reads.
  Bytes out;
  std::uint8_t piece[100];
  for (;;) {
    auto read = reader.read_some(piece, sizeof piece);
    out.insert(out.end(), piece, piece + read.bytes);
    // Bytes are appended before this check because a read may bring data and the end together.
    if (read.ended || read.bytes == 0) return {out, read.ended};
  }
}

Bytes joined(const std::vector<Bytes>& blocks) {
  Bytes out;
  for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A channel joined straight to a simulated stream, with no server between. The loop is declared
// first and so destroyed last, after the channel that was built on it. Reader and channel are
// separate members so that a test can end either side alone.
struct Pipe {
  hushwave::platform::sim::SimEventLoop loop;
  std::unique_ptr<ByteStreamReader> reader;
  std::shared_ptr<Channel> channel;

  // The capacity limits what may wait unread in the stream; the limit for a single send is the
  // other number, given to open().
  explicit Pipe(std::size_t capacity) {
    auto pipe = SimByteStreams(capacity).open(Channel::kMaxBytesPerSend).value();
    reader = std::move(pipe.reader);
    channel = std::make_shared<Channel>(
        1, loop, [](std::uint64_t, const std::string&) {}, std::move(pipe.writer));
  }
};

TEST(ChannelBytes, SendsArriveInOrderAndWholeOrAreDroppedWholeAndCounted) {
  Pipe p(1000);
  // With room for 1000 bytes, the first two sends fill 800. The third would need 1200 and is
  // dropped whole, while the fourth brings the total to 950 and fits.
  const std::vector<Bytes> sent = {block(400, 0), block(400, 50), block(400, 100), block(150, 200)};
  std::vector<bool> taken;
  for (const auto& b : sent) taken.push_back(p.channel->send_bytes(b.data(), b.size()));
  // The third does not fit beside the first two; the smaller fourth still does.
  EXPECT_EQ(taken, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(p.channel->dropped_byte_sends(), 1u);
  EXPECT_EQ(drain(*p.reader), std::make_pair(joined({sent[0], sent[1], sent[3]}), false));

  // Room again once the page has read.
  EXPECT_TRUE(p.channel->send_bytes(sent[2].data(), sent[2].size()));
  EXPECT_EQ(drain(*p.reader).first, sent[2]);

  // The stream is empty at this point, yet a send one byte over the limit is refused and counted
  // just like one that finds no room.
  Bytes oversized(Channel::kMaxBytesPerSend + 1);
  EXPECT_FALSE(p.channel->send_bytes(oversized.data(), oversized.size()));
  EXPECT_EQ(p.channel->dropped_byte_sends(), 2u);
}

TEST(ChannelBytes, AGoneReaderOrNoStreamDropsAndTheChannelsEndEndsTheStream) {
  Pipe gone(1000);
  gone.reader.reset();
  const Bytes b = block(16, 1);
  EXPECT_FALSE(gone.channel->send_bytes(b.data(), b.size()));
  EXPECT_EQ(gone.channel->dropped_byte_sends(), 1u);

  // Built without a writer, this channel has no byte stream at all; a send must report false and
  // count as dropped.
  Channel messages_only(2, gone.loop, [](std::uint64_t, const std::string&) {});
  EXPECT_FALSE(messages_only.send_bytes(b.data(), b.size()));
  EXPECT_EQ(messages_only.dropped_byte_sends(), 1u);

  Pipe closing(1000);
  ASSERT_TRUE(closing.channel->send_bytes(b.data(), b.size()));
  // This was the channel's last owner, so the channel is destroyed here along with the writer it
  // was given. The reader lives on in the Pipe and can still be drained.
  closing.channel.reset();
  // What was sent is still read, then the end.
  EXPECT_EQ(drain(*closing.reader), std::make_pair(b, true));
}

// The server needs a page attached, but these tests look only at replies and byte streams, so
// scripts are ignored.
struct RecordingPage final : hushwave::platform::PageScripts {
  void run_script(const std::string&) override {}
};

// A whole page server on simulated parts. Member order matters: the server is built from the loop,
// dispatcher, routes, events and streams, so they must be declared before it. The streams are
// shared with the server so that a test can make opening fail or count how many were opened.
struct Server {
  hushwave::platform::sim::SimEventLoop loop;
  hushwave::bridge::WorkerPool pool{1};
  hushwave::bridge::Dispatcher dispatcher{loop, pool, [](std::string_view, std::string_view) { return false; }};
  hushwave::bridge::HostEvents events{loop, hushwave::bridge::host_event_registry()};
  hushwave::bridge::BinaryRoutes routes{loop, pool, events};
  std::shared_ptr<SimByteStreams> streams = std::make_shared<SimByteStreams>();
  hushwave::bridge::PageServer server{loop, dispatcher, hushwave::bridge::AssetBundle{}, routes, events, streams};
  RecordingPage page;
  std::shared_ptr<Channel> resolved;

  Server() {
    server.attach(&page);
    server.set_page_loaded(true);
    dispatcher.add_command("take", [this](const Args& args) {
      // Keeping the channel here lets it outlive the command, so a test can send on it later and
      // end it by resetting `resolved`.
      resolved = args.channel("channel");
      return Reply::success();
    });
  }

  void resolve(std::uint64_t id) {
    std::optional<bool> done;
    // The text opens three objects (message, args, channel), and the braces added after the number
    // close them.
    server.message(R"({"cmd":"take","args":{"channel":{"$channel":)" + std::to_string(id) + "}}}",
                   [&](bool ok, std::string) { done = ok; });
    // The command may still be running on the pool's thread while the loop has nothing to do, so
    // an idle loop means wait, not give up. The callback writes to a local, so this function must
    // not return before the reply.
    while (!done) {
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
    ASSERT_TRUE(*done);
  }

  PageResponse get(const std::string& query, const std::string& method = "GET") {
    std::optional<PageResponse> response;
    // The answer must not arrive inside request() itself, so the response is still empty right
    // after the call and is filled only when the loop runs.
    server.request(PageRequest{method, "/_host/channel-bytes", query, {}},
                   [&](PageResponse r) { response = std::move(r); });
    EXPECT_FALSE(response) << "answered later, on the loop";
    loop.run_until_idle();
    return response.value();
  }
};

std::string text_of(const PageResponse& r) { return {r.body.begin(), r.body.end()}; }

TEST(ChannelBytesRoute, ThePageReadsTheChannelsBytesWhicheverComesFirst) {
  // The page's request and the command that names the channel can arrive in either order, and both
  // orders must end in the same stream.
  for (bool page_first : {true, false}) {
    SCOPED_TRACE(page_first ? "the page asks first" : "the channel resolves first");
    Server s;
    PageResponse response;
    if (page_first) response = s.get("id=3");
    s.resolve(3);
    // When the channel resolves first, these bytes are sent before the page has asked and must
    // wait for it.
    const Bytes early = block(24, 9);
    ASSERT_TRUE(s.resolved->send_bytes(early.data(), early.size()));
    if (!page_first) response = s.get("id=3");

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "application/octet-stream");
    ASSERT_TRUE(response.stream);
    const Bytes late = block(8, 100);
    ASSERT_TRUE(s.resolved->send_bytes(late.data(), late.size()));
    EXPECT_EQ(drain(*response.stream), std::make_pair(joined({early, late}), false));
    // With the channel gone, the reader the page holds must report the end.
    s.resolved.reset();
    EXPECT_TRUE(drain(*response.stream).second);
    // Whichever side came first opened the stream; the other must pick up its waiting end, not
    // open a second one.
    EXPECT_EQ(s.streams->opened, 1);
  }
}

TEST(ChannelBytesRoute, RefusesOtherMethodsAndMissingIdsInWords) {
  Server s;
  struct Case {
    std::string method, query;
    int status;
    std::string text;
  } cases[] = {
      {"POST", "id=1", 405, "Host route channel-bytes only answers GET, not POST"},
      {"GET", "", 400, "Host route channel-bytes needs a channel id: ?id=<number>"},
      {"GET", "id=", 400, "Host route channel-bytes needs a channel id: ?id=<number>"},
      {"GET", "id=1x", 400, "Host route channel-bytes needs a channel id: ?id=<number>"},
      {"GET", "id=-1", 400, "Host route channel-bytes needs a channel id: ?id=<number>"},
  };
  for (const auto& c : cases) {
    auto response = s.get(c.query, c.method);
    EXPECT_EQ(std::make_pair(response.status, text_of(response)), std::make_pair(c.status, c.text)) << c.query;
    EXPECT_FALSE(response.stream);
  }
  // Method and id are good here, so only opening the stream can fail. Its error text becomes the
  // body of a 503.
  s.streams->failure = "Could not open a byte stream: Too many open files";
  auto refused = s.get("id=1");
  EXPECT_EQ(std::make_pair(refused.status, text_of(refused)),
            std::make_pair(503, std::string("Could not open a byte stream: Too many open files")));
}

TEST(ChannelBytesRoute, AReloadEndsTheStreamsTheOldPageNeverTook) {
  Server s;
  s.resolve(1);
  const Bytes old_page = block(8, 1);
  ASSERT_TRUE(s.resolved->send_bytes(old_page.data(), old_page.size()));
  // The old page never asked for channel 1, so its reader is still waiting in the server and is
  // dropped here.
  s.server.set_page_loaded(false);
  // Its reader is gone, so the old channel's sends are dropped rather than kept for nobody.
  EXPECT_FALSE(s.resolved->send_bytes(old_page.data(), old_page.size()));
  s.server.set_page_loaded(true);

  // The new page's channel 1 is another channel, with a stream of its own.
  auto response = s.get("id=1");
  // The same id must now lead to the stream the new request opened. The new bytes start at 50 and
  // the old at 1, so a mix-up would show.
  s.resolve(1);
  const Bytes new_page = block(8, 50);
  ASSERT_TRUE(s.resolved->send_bytes(new_page.data(), new_page.size()));
  EXPECT_EQ(drain(*response.stream).first, new_page);
}

// Each of the 40 requests opens a stream that no channel has claimed. Resolving 40 finds its
// stream still waiting and opens none, while resolving 1 must open another, which makes 41.
// Without a bound the count would stay at 40.
TEST(ChannelBytesRoute, StreamsNobodyTookAreBounded) {
  Server s;
  for (std::uint64_t id = 1; id <= 40; ++id) s.get("id=" + std::to_string(id));
  s.resolve(40);
  s.resolve(1);  // long since given up: its page end was closed, so this is a stream of its own
  EXPECT_EQ(s.streams->opened, 41);
}

}  // namespace
