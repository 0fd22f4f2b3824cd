/*
 * Translates between this program and the outside media adapter. Output is checked as UTF-8,
 * trimmed and parsed into a record, where a missing or wrongly typed member falls back to empty,
 * zero or false instead of spoiling the rest. In the other direction, an action name becomes the
 * adapter's argument list, with seek times turned into whole microseconds.
 */
#include "media_session/adapter_contract.h"

#include <cmath>
#include <limits>

#include "media_session/trim.h"

namespace hushwave::media_session {
namespace {

std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> number_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Keeps the low 32 bits, read as signed: 4294967295 gives -1. Fractions, strings and unsigned
// values beyond the signed 64-bit range give nullopt.
std::optional<int> process_id(const Json& object) {
  auto it = object.find("processIdentifier");
  if (it == object.end()) return std::nullopt;
  // This test must come first, because is_number_integer is true for unsigned values as well and
  // would skip the range check.
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  if (it->is_number_integer()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(it->get<std::int64_t>())));
  }
  return std::nullopt;
}

}  // namespace

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      // ASCII needs no further bytes.
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, code = c & 0x07;
    } else {
      // Lands here for a stray continuation byte (80 to BF), for C0 and C1, which could only start
      // overlong forms, and for F5 and up.
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off at the end of the
    // text is refused before it is read.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 80 94 goes 0x2, 0x80, 0x2014.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::optional<NowPlaying> parse_adapter_output(std::string_view output) {
  if (!valid_utf8(output)) return std::nullopt;
  auto text = trim(output);
  if (text.empty() || text == "null") return std::nullopt;
  // The `false` turns exceptions off, so broken JSON comes back as a discarded value.
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;

  NowPlaying r;
  r.title = text_member(json, "title");
  r.artist = text_member(json, "artist");
  r.album = text_member(json, "album");
  auto playing = json.find("playing");
  r.playing = playing != json.end() && playing->is_boolean() && playing->get<bool>();
  r.duration = number_member(json, "duration").value_or(0);
  // The position at the time of the request wins over the plain elapsedTime; with neither, it is
  // 0.
  r.elapsed_time = number_member(json, "elapsedTimeNow").value_or(number_member(json, "elapsedTime").value_or(0));
  r.app_process_id = process_id(json);
  auto data = text_member(json, "artworkData");
  auto mime = text_member(json, "artworkMimeType");
  // A data URL needs its type, so artwork without a MIME type is dropped.
  if (data && !data->empty() && mime) r.artwork_base64 = "data:" + *mime + ";base64," + *data;
  if (auto bundle = text_member(json, "bundleIdentifier")) {
    auto dot = bundle->rfind('.');
    // The part after the last dot serves as the name: "org.example.Player" gives "Player", and an
    // id without a dot is used whole. This must happen before the id is moved away below.
    r.app_name = dot == std::string::npos ? *bundle : bundle->substr(dot + 1);
    r.app_bundle_id = std::move(bundle);
  }
  return r;
}

std::int64_t seek_microseconds(double seconds) {
  double us = seconds * 1'000'000.0;
  // NaN would slip through both limit checks, and casting it to an integer is undefined.
  if (std::isnan(us)) return 0;
  // 2^63 is exactly representable; everything at or past it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (us >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (us <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::round(us));
}

// A seek to 1.5 seconds gives "seek" "1500000"; "toggle" and "play-pause" both give "send" "2".
std::optional<std::vector<std::string>> adapter_arguments(std::string_view action, std::optional<double> seek_time) {
  if (action == "seek") {
    if (!seek_time) return std::nullopt;
    return std::vector<std::string>{"seek", std::to_string(seek_microseconds(*seek_time))};
  }
  struct Send {
    std::string_view action;
    const char* number;
  };
  constexpr Send kSends[] = {{"play", "0"},       {"pause", "1"}, {"toggle", "2"},
                             {"play-pause", "2"}, {"next", "4"},  {"previous", "5"}};
  for (const auto& send : kSends) {
    if (send.action == action) return std::vector<std::string>{"send", send.number};
  }
  return std::nullopt;
}

}  // namespace hushwave::media_session
