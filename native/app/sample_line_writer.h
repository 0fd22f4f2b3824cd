#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/byte_stream.h"

namespace hushwave::app {

// A channel's byte stream for `hushwave invoke`: each write, interleaved 32-bit floats, becomes a
// Sample-block line of JSON (shortest float forms, null for a non-finite sample) handed to `emit`
// on the writer's thread. It encodes and allocates, which a command-line run can afford; it never
// refuses a write.
class SampleLineWriter final : public platform::ByteStreamWriter {
 public:
  using Emit = std::function<void(std::string line)>;
  explicit SampleLineWriter(Emit emit) : emit_(std::move(emit)) {}
  bool write(const void* data, std::size_t size) noexcept override;

 private:
  Emit emit_;
  std::string text_;
};

}  // namespace hushwave::app
