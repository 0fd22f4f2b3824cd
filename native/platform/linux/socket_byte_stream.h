#pragma once

#include <cstddef>
#include <memory>

#include "platform/byte_stream.h"

namespace hushwave::platform::linux_host {

// The reading end of a socket-pair byte stream.
class SocketByteReader final : public ByteStreamReader {
 public:
  explicit SocketByteReader(int fd) : fd_(fd) {}
  ~SocketByteReader() override;
  SocketByteReader(const SocketByteReader&) = delete;
  SocketByteReader& operator=(const SocketByteReader&) = delete;

  Read read_some(void* into, std::size_t capacity) override;
  // Hands the (non-blocking) descriptor to its new owner; this reader reads nothing afterwards.
  int release();

 private:
  int fd_;
};

// Byte streams over AF_UNIX stream socket pairs. The writer sends without waiting and without
// SIGPIPE; what the socket takes of a write only in part is kept in a buffer made at open and
// goes first on the next write, so writes still arrive whole.
std::shared_ptr<ByteStreams> make_socket_byte_streams();

}  // namespace hushwave::platform::linux_host
