#include "platform/linux/socket_byte_stream.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace hushwave::platform::linux_host {
namespace {

// About a second of 48 kHz stereo float (the kernel doubles it, up to twice its wmem_max): room
// for the blocks sent before the page starts reading, while a page that stalls for longer gets
// fresh sound afterwards rather than a backlog.
constexpr int kSendBuffer = 256 * 1024;

class SocketByteWriter final : public ByteStreamWriter {
 public:
  SocketByteWriter(int fd, std::size_t max_write)
      : fd_(fd), max_write_(max_write), carry_(std::make_unique<unsigned char[]>(max_write)) {}
  ~SocketByteWriter() override { ::close(fd_); }
  SocketByteWriter(const SocketByteWriter&) = delete;
  SocketByteWriter& operator=(const SocketByteWriter&) = delete;

  bool write(const void* data, std::size_t size) noexcept override {
    if (gone_ || size > max_write_ || !flush_carry()) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t sent = send_now(bytes, size);
    if (sent == 0 && size > 0) return false;
    if (sent < size) {
      std::memcpy(carry_.get(), bytes + sent, size - sent);
      carry_at_ = 0;
      carry_end_ = size - sent;
    }
    return true;
  }

 private:
  // What the socket takes now; 0 when it is full or the reader has gone.
  std::size_t send_now(const unsigned char* bytes, std::size_t size) {
    for (;;) {
      ssize_t n = ::send(fd_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) gone_ = true;
      return 0;
    }
  }

  bool flush_carry() {
    while (carry_at_ < carry_end_) {
      std::size_t sent = send_now(carry_.get() + carry_at_, carry_end_ - carry_at_);
      if (sent == 0) return false;
      carry_at_ += sent;
    }
    carry_at_ = carry_end_ = 0;
    return true;
  }

  const int fd_;
  const std::size_t max_write_;
  std::unique_ptr<unsigned char[]> carry_;
  std::size_t carry_at_ = 0;
  std::size_t carry_end_ = 0;
  bool gone_ = false;
};

class SocketByteStreams final : public ByteStreams {
 public:
  Result<BytePipe> open(std::size_t max_write) override {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      return Failure{std::string("Could not open a byte stream: ") + std::strerror(errno)};
    }
    // Best effort: a smaller buffer only drops blocks sooner.
    (void)::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    (void)::shutdown(fds[0], SHUT_RD);
    (void)::shutdown(fds[1], SHUT_WR);
    (void)::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return BytePipe{std::make_unique<SocketByteWriter>(fds[0], max_write), std::make_unique<SocketByteReader>(fds[1])};
  }
};

}  // namespace

SocketByteReader::~SocketByteReader() {
  if (fd_ >= 0) ::close(fd_);
}

ByteStreamReader::Read SocketByteReader::read_some(void* into, std::size_t capacity) {
  if (fd_ < 0) return {0, true};
  for (;;) {
    ssize_t n = ::recv(fd_, into, capacity, MSG_DONTWAIT);
    if (n > 0) return {static_cast<std::size_t>(n), false};
    if (n == 0) return {0, capacity > 0};
    if (errno == EINTR) continue;
    return {0, errno != EAGAIN && errno != EWOULDBLOCK};
  }
}

int SocketByteReader::release() { return std::exchange(fd_, -1); }

std::shared_ptr<ByteStreams> make_socket_byte_streams() { return std::make_shared<SocketByteStreams>(); }

}  // namespace hushwave::platform::linux_host
