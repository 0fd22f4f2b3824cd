/*
 * Passes bytes from a writer to a reader through one locked queue that both ends share. `open`
 * sets the limits and hands out the two ends; each marks itself closed when destroyed, which is
 * how the other learns of it. Neither end ever waits: a write is refused and a read may return
 * nothing.
 */
#include "platform/sim/sim_byte_streams.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

namespace hushwave::platform::sim {
namespace {

// Tests may write from one thread and read from another, so both ends take the lock; only the
// real backend has to keep the writer lock-free.
struct Shared {
  std::mutex mutex;
  std::deque<unsigned char> unread;
  // `open` sets both limits before either end exists; they have no default.
  std::size_t capacity;
  std::size_t max_write;
  bool writer_open = true;
  bool reader_open = true;
};

class Writer final : public ByteStreamWriter {
 public:
  explicit Writer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~Writer() override {
    std::lock_guard lock(shared_->mutex);
    shared_->writer_open = false;
  }
  // Takes all of the bytes or none. With a capacity of 10 and 8 unread, a write of 3 is refused
  // and one of 2 fits.
  bool write(const void* data, std::size_t size) noexcept override {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->reader_open || size > shared_->max_write) return false;
    if (shared_->unread.size() + size > shared_->capacity) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    shared_->unread.insert(shared_->unread.end(), bytes, bytes + size);
    return true;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

class Reader final : public ByteStreamReader {
 public:
  explicit Reader(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~Reader() override {
    std::lock_guard lock(shared_->mutex);
    shared_->reader_open = false;
  }
  // The second value marks the end, and only once the queue is drained. With 5 bytes left by a
  // closed writer, reads of 3 give {3, false}, then {2, true}. {0, false} means nothing has
  // arrived yet.
  Read read_some(void* into, std::size_t capacity) override {
    std::lock_guard lock(shared_->mutex);
    auto& unread = shared_->unread;
    std::size_t n = std::min(capacity, unread.size());
    std::copy_n(unread.begin(), n, static_cast<unsigned char*>(into));
    unread.erase(unread.begin(), unread.begin() + static_cast<std::ptrdiff_t>(n));
    return {n, unread.empty() && !shared_->writer_open};
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

Result<BytePipe> SimByteStreams::open(std::size_t max_write) {
  if (failure) return Failure{*failure};
  ++opened;
  auto shared = std::make_shared<Shared>();
  shared->capacity = capacity_;
  shared->max_write = max_write;
  // The ends co-own the buffer, so either may go first, and neither refers back to this object.
  return BytePipe{std::make_unique<Writer>(shared), std::make_unique<Reader>(shared)};
}

}  // namespace hushwave::platform::sim
