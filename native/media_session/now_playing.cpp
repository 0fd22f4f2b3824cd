/*
 * Turns a now-playing record into the JSON object sent as the command's answer.
 */
#include "media_session/now_playing.h"

namespace hushwave::media_session {
namespace {

// An absent text becomes an explicit null, so the key is still there for the receiver.
Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json to_json(const NowPlaying& r) {
  // All ten keys are written even for the empty record.
  return Json{{"title", nullable(r.title)},
              {"artist", nullable(r.artist)},
              {"album", nullable(r.album)},
              {"artworkBase64", nullable(r.artwork_base64)},
              {"duration", r.duration},
              {"elapsedTime", r.elapsed_time},
              {"playing", r.playing},
              {"appProcessId", r.app_process_id ? Json(*r.app_process_id) : Json(nullptr)},
              {"appBundleId", nullable(r.app_bundle_id)},
              {"appName", nullable(r.app_name)}};
}

}  // namespace hushwave::media_session
