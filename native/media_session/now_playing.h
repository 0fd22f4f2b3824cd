#pragma once

#include <optional>
#include <string>

#include "bridge/json.h"

namespace hushwave::media_session {

// The answer of get_now_playing. The empty record is the default value.
struct NowPlaying {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> artwork_base64;  // a complete data URL
  double duration = 0;
  double elapsed_time = 0;
  bool playing = false;
  std::optional<int> app_process_id;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> app_name;

  bool operator==(const NowPlaying&) const = default;
};

Json to_json(const NowPlaying& record);

}  // namespace hushwave::media_session
