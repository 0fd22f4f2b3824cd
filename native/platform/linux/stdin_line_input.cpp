/*
 * Reads standard input as lines and hands them to callbacks on the GLib main context, with one
 * read pending at a time per run. start() builds a Reading and begins the first read; on_read
 * delivers a line and asks read_next for another until input ends, a read fails or stop() is
 * called. The reader and its pending read share the Reading, whose `stopped` flag silences the
 * callbacks.
 */
#include "platform/linux/stdin_line_input.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <memory>
#include <string>

#include "platform/linux/gobject_ptr.h"

namespace hushwave::platform::linux_glib {
namespace {

// One run of reads. Shared with each pending read so that a read finishing after stop() finds
// `stopped` set instead of a destroyed reader.
struct Reading {
  GObjectPtr<GDataInputStream> stream;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  std::function<void(std::string)> on_line;
  std::function<void()> on_end;
  bool stopped = false;
};

void read_next(std::shared_ptr<Reading> reading);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the box that read_next released, so it is freed on each return path.
  std::unique_ptr<std::shared_ptr<Reading>> boxed(static_cast<std::shared_ptr<Reading>*>(data));
  auto reading = std::move(*boxed);
  gsize length = 0;
  GError* error = nullptr;
  char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
  std::unique_ptr<char, decltype(&g_free)> owned(line, &g_free);
  if (error) g_error_free(error);
  if (reading->stopped) return;
  // An empty line is a non-null pointer with length 0, so it is delivered as an empty string and
  // not taken for the end.
  if (!line) {
    // End of input, or a read error, which ends it as well.
    reading->stopped = true;
    reading->on_end();
    return;
  }
  reading->on_line(std::string(line, length));
  // on_line may have called stop(), so the flag is tested again before another read.
  if (!reading->stopped) read_next(std::move(reading));
}

void read_next(std::shared_ptr<Reading> reading) {
  // Both pointers are taken before `reading` is moved into the box, since argument order is
  // unspecified and a moved-from pointer would be null.
  auto* stream = reading->stream.get();
  auto* cancellable = reading->cancellable.get();
  g_data_input_stream_read_line_async(stream, G_PRIORITY_DEFAULT, cancellable, on_read,
                                      std::make_unique<std::shared_ptr<Reading>>(std::move(reading)).release());
}

class StdinLineInput final : public LineInput {
 public:
  ~StdinLineInput() override { stop(); }

  void start(std::function<void(std::string)> on_line, std::function<void()> on_end) override {
    auto reading = std::make_shared<Reading>();
    // Descriptor 0 belongs to the process and stays open when the stream is released.
    GObjectPtr<GInputStream> fd_stream = adopt(g_unix_input_stream_new(0, /*close_fd=*/FALSE));
    reading->stream = adopt(g_data_input_stream_new(fd_stream.get()));
    reading->on_line = std::move(on_line);
    reading->on_end = std::move(on_end);
    reading_ = reading;
    read_next(std::move(reading));
  }

  void stop() override {
    if (!reading_) return;
    // Set before cancelling, so the cancelled read returns without calling on_end.
    reading_->stopped = true;
    g_cancellable_cancel(reading_->cancellable.get());
    reading_.reset();
  }

 private:
  std::shared_ptr<Reading> reading_;
};

}  // namespace

std::unique_ptr<LineInput> make_stdin_line_input() { return std::make_unique<StdinLineInput>(); }

}  // namespace hushwave::platform::linux_glib
