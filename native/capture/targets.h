#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "platform/audio.h"

namespace hushwave::capture {

struct CaptureTarget {
  std::string id;
  std::string kind;
  std::string name;
  std::optional<std::string> bundle_id;
  std::optional<int> process_id;
  bool is_current_process = false;
  std::optional<std::string> icon_base64;
};

Json to_json(const CaptureTarget& target);

// Helper-process suffixes and name parts removed for display.
std::string clean_bundle_id(std::string bundle_id);
std::string clean_display_name(std::string name);

// The object's own bundle id, else the running application's for the pid.
std::optional<std::string> bundle_id_for_process(platform::audio::ProcessTapBackend& backend,
                                                 platform::audio::ObjectId object, int pid);

// Signed 32-bit decimal with an optional sign; nothing else.
std::optional<std::int32_t> parse_pid(std::string_view text);
// Unsigned 32-bit decimal with an optional "+"; nothing else.
std::optional<std::uint32_t> parse_object_id(std::string_view text);

std::string base64(std::string_view bytes);

// The system entry, then every audible application except this one, in the platform's order.
std::vector<CaptureTarget> list_capture_targets(platform::audio::ProcessTapBackend& backend);

}  // namespace hushwave::capture
