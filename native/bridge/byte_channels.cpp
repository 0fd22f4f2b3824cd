/*
 * Pairs the writing and reading ends of a byte pipe by channel id, whichever side asks first. take
 * opens a pipe when the wanted end isn't waiting, hands that end over and leaves the other in
 * waiting_. answer gives the page the reader as a streamed response.
 */
#include "bridge/byte_channels.h"

#include <optional>
#include <string>

#include "bridge/channel.h"
#include "bridge/parse_number.h"

namespace hushwave::bridge {
namespace {

constexpr const char* kNoStreams = "This host has no byte streams";

platform::PageResponse text_response(int status, const std::string& text) {
  return {status, "text/plain; charset=utf-8", {text.begin(), text.end()}};
}

// The channel id of a query that is exactly "id=<decimal>".
std::optional<std::uint64_t> channel_id(std::string_view query) {
  constexpr std::string_view kKey = "id=";
  if (!query.starts_with(kKey)) return std::nullopt;
  query.remove_prefix(kKey.size());
  return parse_number<std::uint64_t>(query);
}

}  // namespace

// The member pointer selects the end, so both sides share one path. The lock covers opening too;
// otherwise two callers for one id could each open a pipe.
template <typename Half>
Result<Half> ByteChannels::take(std::uint64_t id, Half platform::BytePipe::*half) {
  std::lock_guard lock(mutex_);
  auto it = waiting_.find(id);
  // A half taken before belongs to an earlier use of the id: this one gets a stream of its own.
  if (it == waiting_.end() || !(it->second.*half)) {
    if (!streams_) return Failure{kNoStreams};
    auto pipe = streams_->open(Channel::kMaxBytesPerSend);
    if (!pipe) return Failure{pipe.error()};
    // Erased only after the new pipe opened, so a failure leaves the old end waiting. Erasing
    // first also frees a place: with 16 waiting, replacing one evicts no other.
    if (it != waiting_.end()) waiting_.erase(it);
    // The map is ordered by id, so this drops the lowest waiting id.
    if (waiting_.size() >= kMaxWaiting) waiting_.erase(waiting_.begin());
    it = waiting_.emplace(id, std::move(pipe).value()).first;
  }
  Half taken = std::move(it->second.*half);
  if (!it->second.writer && !it->second.reader) waiting_.erase(it);
  return taken;
}

Result<std::unique_ptr<platform::ByteStreamWriter>> ByteChannels::take_writer(std::uint64_t id) {
  // A null writer counts as success, so a channel can still exist for messages alone; take_reader
  // fails instead, and the page gets a 503.
  if (!streams_) return std::unique_ptr<platform::ByteStreamWriter>();
  return take(id, &platform::BytePipe::writer);
}

Result<std::unique_ptr<platform::ByteStreamReader>> ByteChannels::take_reader(std::uint64_t id) {
  return take(id, &platform::BytePipe::reader);
}

platform::PageResponse ByteChannels::answer(const platform::PageRequest& request) {
  if (request.method != "GET")
    return text_response(405, "Host route channel-bytes only answers GET, not " + request.method);
  auto id = channel_id(request.query);
  if (!id) return text_response(400, "Host route channel-bytes needs a channel id: ?id=<number>");
  auto reader = take_reader(*id);
  if (!reader) return text_response(503, reader.error());
  return {200, "application/octet-stream", {}, std::shared_ptr<platform::ByteStreamReader>(std::move(reader).value())};
}

void ByteChannels::clear() {
  std::lock_guard lock(mutex_);
  waiting_.clear();
}

}  // namespace hushwave::bridge
