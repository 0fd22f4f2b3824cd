#include "app/sample_line_writer.h"

#include <cstring>
#include <exception>
#include <vector>

#include "capture/sample_block.h"

namespace hushwave::app {

bool SampleLineWriter::write(const void* data, std::size_t size) noexcept {
  try {
    // Copied, since the bytes need not be aligned as floats.
    std::vector<float> samples(size / sizeof(float));
    std::memcpy(samples.data(), data, samples.size() * sizeof(float));
    capture::encode_interleaved(samples.data(), samples.size(), text_);
    emit_(text_);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace hushwave::app
