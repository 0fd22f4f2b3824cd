#pragma once

#include <cstddef>
#include <memory>

#include "base/result.h"

// One-way byte streams from the host to its page: bulk data that JSON would bloat, written by an
// audio thread and read by the web view. Backends: platform/linux (a socket pair) and
// platform/sim (in memory, for tests).
namespace hushwave::platform {

// The writing end. Safe on an audio thread: a write never allocates, locks or waits. A write goes
// whole or not at all, so the reader never sees part of one and then a gap.
class ByteStreamWriter {
 public:
  virtual ~ByteStreamWriter() = default;
  // false: refused whole, because there is no room now, the reader has gone, or `size` exceeds
  // the most the stream was opened to take in one write.
  virtual bool write(const void* data, std::size_t size) noexcept = 0;
};

// The reading end, for the web view that streams it to the page as a response body.
class ByteStreamReader {
 public:
  struct Read {
    std::size_t bytes = 0;  // copied into the caller's buffer
    bool ended = false;     // the writer has gone and everything it wrote has been read
  };
  virtual ~ByteStreamReader() = default;
  // What has arrived, up to `capacity` bytes, without waiting.
  virtual Read read_some(void* into, std::size_t capacity) = 0;
};

struct BytePipe {
  std::unique_ptr<ByteStreamWriter> writer;
  std::unique_ptr<ByteStreamReader> reader;
};

class ByteStreams {
 public:
  virtual ~ByteStreams() = default;
  // A new stream taking writes of up to `max_write` bytes. Fails with the system's reason when it
  // cannot make one (no descriptors left).
  virtual Result<BytePipe> open(std::size_t max_write) = 0;
};

}  // namespace hushwave::platform
