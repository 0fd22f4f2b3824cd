// The socket-pair byte stream as the capture IO thread and the web view use it.
#include "platform/linux/socket_byte_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using hushwave::platform::ByteStreamReader;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxWrite = 64 * 1024;

// Everything readable now, and whether the stream has ended.
std::pair<Bytes, bool> drain(ByteStreamReader& reader) {
  Bytes out;
  std::uint8_t piece[8192];
  for (;;) {
    auto read = reader.read_some(piece, sizeof piece);
    out.insert(out.end(), piece, piece + read.bytes);
    if (read.ended || read.bytes == 0) return {out, read.ended};
  }
}

// Each write's bytes tell its number and place, so a half write or a swap shows.
Bytes numbered(std::size_t size, std::uint32_t number) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(number * 31 + i);
  return out;
}

TEST(SocketByteStream, AFullSocketRefusesWholeWritesWithoutWaitingAndLosesNoAcceptedByte) {
  auto pipe = hushwave::platform::linux_host::make_socket_byte_streams()->open(kMaxWrite).value();
  Bytes accepted;
  int refused = 0;
  // Odd sizes, so the socket takes some writes only in part before it is full.
  for (std::uint32_t n = 0; refused < 3 && n < 100000; ++n) {
    Bytes bytes = numbered(3001 + n % 7 * 1000, n);
    if (pipe.writer->write(bytes.data(), bytes.size())) {
      accepted.insert(accepted.end(), bytes.begin(), bytes.end());
    } else {
      ++refused;
    }
  }
  ASSERT_EQ(refused, 3) << "the socket never filled up";

  auto [first, ended] = drain(*pipe.reader);
  EXPECT_FALSE(ended);
  // The rest of a write the socket took only in part goes before the next one.
  Bytes next = numbered(1000, 999999);
  ASSERT_TRUE(pipe.writer->write(next.data(), next.size()));
  accepted.insert(accepted.end(), next.begin(), next.end());
  auto [rest, _] = drain(*pipe.reader);
  first.insert(first.end(), rest.begin(), rest.end());
  EXPECT_EQ(first.size(), accepted.size());
  EXPECT_TRUE(first == accepted) << "bytes lost, doubled or out of order";

  Bytes oversized(kMaxWrite + 1);
  EXPECT_FALSE(pipe.writer->write(oversized.data(), oversized.size()));
}

TEST(SocketByteStream, AGoneReaderRefusesWritesWithoutSignalAndAGoneWriterEndsTheStream) {
  auto streams = hushwave::platform::linux_host::make_socket_byte_streams();
  auto gone_reader = streams->open(kMaxWrite).value();
  gone_reader.reader.reset();
  Bytes bytes = numbered(4096, 1);
  // Without MSG_NOSIGNAL this write would end the test process with SIGPIPE.
  EXPECT_FALSE(gone_reader.writer->write(bytes.data(), bytes.size()));
  EXPECT_FALSE(gone_reader.writer->write(bytes.data(), bytes.size()));

  auto gone_writer = streams->open(kMaxWrite).value();
  ASSERT_TRUE(gone_writer.writer->write(bytes.data(), bytes.size()));
  gone_writer.writer.reset();
  EXPECT_EQ(drain(*gone_writer.reader), std::make_pair(bytes, true));
}

}  // namespace
