#pragma once

#include <memory>

#include "platform/audio.h"
#include "platform/linux/pulse_connection.h"

namespace hushwave::platform::linux_pulse {

// The audio-output library over PulseAudio: devices are sinks (never a capture tap), the UID is
// the sink name, and streams are playback streams that never follow a moved default.
class PulseOutput final : public audio::OutputHost {
 public:
  explicit PulseOutput(std::shared_ptr<PulseConnection> connection) : connection_(std::move(connection)) {}

  std::string backend() const override { return "pulse"; }
  std::string id_prefix() const override { return "pulse"; }
  Result<std::vector<audio::OutputDevice>> devices() override;
  std::optional<audio::OutputDevice> default_device() override;
  Result<audio::StreamConfig> default_config(const audio::OutputDevice& device) override;
  Result<std::unique_ptr<audio::OutputStream>> build_stream(const audio::OutputDevice& device,
                                                            const audio::StreamConfig& config, audio::DataCallback data,
                                                            audio::ErrorCallback error) override;

 private:
  std::shared_ptr<PulseConnection> connection_;
};

}  // namespace hushwave::platform::linux_pulse
