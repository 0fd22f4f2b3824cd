#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/byte_stream.h"

namespace hushwave::platform::sim {

// Byte streams held in memory: each keeps at most `capacity` unread bytes, as a socket buffer
// would, and refuses a write that does not fit. `failure`, when set, refuses every open.
class SimByteStreams final : public ByteStreams {
 public:
  explicit SimByteStreams(std::size_t capacity = 64 * 1024) : capacity_(capacity) {}
  Result<BytePipe> open(std::size_t max_write) override;

  std::optional<std::string> failure;
  std::atomic<int> opened = 0;

 private:
  std::size_t capacity_;
};

}  // namespace hushwave::platform::sim
