#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/result.h"
#include "platform/byte_stream.h"
#include "platform/page_service.h"

namespace hushwave::bridge {

// The page's channel byte streams, by channel id: GET hushwave://app/_host/channel-bytes?id=<id>
// answers with an endless body that carries what the channel sends with send_bytes. A stream is
// opened by whichever comes first, the page's request or the channel's resolution, and its other
// end waits here, so what the channel sends before the page asks waits in the stream.
class ByteChannels {
 public:
  static constexpr std::string_view kPath = "/_host/channel-bytes";

  // Without `streams`, no channel has a byte stream.
  explicit ByteChannels(std::shared_ptr<platform::ByteStreams> streams) : streams_(std::move(streams)) {}

  // Any thread. nullptr without streams; a failure when the system could not open one.
  Result<std::unique_ptr<platform::ByteStreamWriter>> take_writer(std::uint64_t id);
  Result<std::unique_ptr<platform::ByteStreamReader>> take_reader(std::uint64_t id);
  // The answer to the page's request for a channel's stream.
  platform::PageResponse answer(const platform::PageRequest& request);
  // The page has gone: ends that nobody took are closed.
  void clear();

 private:
  template <typename Half>
  Result<Half> take(std::uint64_t id, Half platform::BytePipe::*half);

  // Ends the page never asked for, of channels it never used, stay at most this many.
  static constexpr std::size_t kMaxWaiting = 16;

  const std::shared_ptr<platform::ByteStreams> streams_;
  std::mutex mutex_;
  std::map<std::uint64_t, platform::BytePipe> waiting_;
};

}  // namespace hushwave::bridge
