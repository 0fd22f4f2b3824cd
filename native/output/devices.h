#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "bridge/json.h"
#include "platform/audio.h"

namespace hushwave::output {

struct ListedDevice {
  std::string id;
  std::string name;
  bool is_default = false;
};

Json to_json(const ListedDevice& device);

// The device's name, or "Output Device" when it has none or only white space.
std::string device_label(const platform::audio::OutputDevice& device);
// "<host>:" + UID, or "native-output:" + label for a device without one.
std::string device_id(const platform::audio::OutputHost& host, const platform::audio::OutputDevice& device,
                      const std::string& label);

// Default devices first, then by lower-cased label; duplicate labels numbered " (2)", " (3)", …
// in enumeration order.
Result<std::vector<ListedDevice>> list_devices(platform::audio::OutputHost& host);

// A device id from the front end (none: the system default).
Result<platform::audio::OutputDevice> resolve_device(platform::audio::OutputHost& host,
                                                     const std::optional<std::string>& id);

struct RoutingStatus {
  std::string backend;
  bool available = false;
  std::optional<std::string> default_device_name;
  int device_count = 0;
  std::optional<std::string> reason;
};

RoutingStatus routing_status(platform::audio::OutputHost& host);
Json to_json(const RoutingStatus& status);

}  // namespace hushwave::output
