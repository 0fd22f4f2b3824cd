/*
 * Builds the list of what can be captured, and parses process and object ids from text. The
 * listing walks the platform's process objects, drops those that are silent, excluded or this
 * app's own, and gives the rest a display name, with a bundle id and icon where the platform has
 * them. A bundle id is cleaned before it is matched against the exclusions, used to look up an
 * icon or returned, so those steps depend on their order. Nothing is kept between calls.
 */
#include "capture/targets.h"

#include <algorithm>
#include <set>

#include "bridge/parse_number.h"

namespace hushwave::capture {
namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// intact.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json to_json(const CaptureTarget& t) {
  Json out = Json::object();
  out["id"] = t.id;
  out["kind"] = t.kind;
  out["name"] = t.name;
  out["bundleId"] = nullable(t.bundle_id);
  out["processId"] = t.process_id ? Json(*t.process_id) : Json(nullptr);
  out["isCurrentProcess"] = t.is_current_process;
  out["iconBase64"] = nullable(t.icon_base64);
  return out;
}

std::string clean_bundle_id(std::string bundle_id) {
  // Each suffix is stripped until it no longer ends the id: `app.helper.helper` becomes `app`.
  for (std::string_view suffix : {".helper", ".Helper"}) {
    while (ends_with(bundle_id, suffix)) bundle_id.resize(bundle_id.size() - suffix.size());
  }
  return bundle_id;
}

std::string clean_display_name(std::string name) {
  // The longer parts go first: removing ` Helper` early would turn `Foo Helper (GPU)` into `Foo
  // (GPU)`, which no other part matches.
  for (std::string_view part : {" Helper (Renderer)", " Helper (GPU)", " Helper (Plugin)", " Helper"}) {
    for (auto at = name.find(part); at != std::string::npos; at = name.find(part, at)) name.erase(at, part.size());
  }
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = name.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(kSpace) - first + 1);
}

std::optional<std::string> bundle_id_for_process(platform::audio::ProcessTapBackend& backend,
                                                 platform::audio::ObjectId object, int pid) {
  // An empty id counts as missing, so the next source is still asked.
  if (auto id = backend.object_bundle_id(object); id && !id->empty()) return id;
  if (auto id = backend.running_application_bundle_id(pid); id && !id->empty()) return id;
  return std::nullopt;
}

std::optional<std::int32_t> parse_pid(std::string_view text) {
  // from_chars takes a "-" but not a "+".
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    // With the plus removed, `+-5` would otherwise read as -5.
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  return bridge::parse_number<std::int32_t>(text);
}

std::optional<std::uint32_t> parse_object_id(std::string_view text) {
  // The plus goes before the minus check, so `+-5` is refused just like `-5`.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (!text.empty() && text[0] == '-') return std::nullopt;
  return bridge::parse_number<std::uint32_t>(text);
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The uint8_t casts matter where char is signed: a byte of 0x80 or above would otherwise
    // sign-extend over its neighbours' bits.
    auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
             std::uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  if (std::size_t rest = bytes.size() - i) {
    // One or two bytes are left, and the absent ones count as zero bits. A lone `M` (0x4D) gives
    // indices 19 and 16, then padding: `TQ==`.
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::vector<CaptureTarget> list_capture_targets(platform::audio::ProcessTapBackend& backend) {
  std::vector<CaptureTarget> list;
  list.push_back({"system", "system", "Entire System", std::nullopt, std::nullopt, false, std::nullopt});
  const auto& exclusions = backend.exclusions();
  std::set<int> seen;
  for (auto object : backend.process_objects()) {
    int pid = backend.pid_for_process_object(object);
    if (pid <= 0 || backend.is_own_process(pid)) continue;
    auto running = backend.is_running_output(object);
    if (!running || !*running) continue;
    // Comes after the output check, so a silent object does not claim the pid and hide a later,
    // audible object of the same process.
    if (!seen.insert(pid).second) continue;

    auto bundle = bundle_id_for_process(backend, object, pid);
    if (bundle) bundle = clean_bundle_id(*bundle);
    if (bundle) {
      // Only the id is lowered, not the prefix, so an exclusion entry has to be lower case to
      // match. The same holds for the name parts below.
      auto lowered = lower(*bundle);
      bool excluded = std::any_of(exclusions.bundle_prefixes.begin(), exclusions.bundle_prefixes.end(),
                                  [&](const std::string& prefix) { return lowered.starts_with(prefix); });
      if (excluded) continue;
    }
    auto process = backend.process_name(pid);
    if (process) {
      auto lowered = lower(*process);
      bool excluded = std::any_of(exclusions.process_name_parts.begin(), exclusions.process_name_parts.end(),
                                  [&](const std::string& part) { return lowered.find(part) != std::string::npos; });
      if (excluded) continue;
    }
    // Falls back from the process name to the cleaned bundle id, then to a label such as `Process
    // 412`.
    std::string name = process ? *process : bundle ? *bundle : "Process " + std::to_string(pid);

    std::optional<std::string> icon;
    if (bundle) {
      if (auto png = backend.icon_png(object, *bundle); png && !png->empty()) {
        // The field holds a whole data URL, not bare base64.
        icon = "data:image/png;base64," + base64(*png);
      }
    }
    list.push_back({"pid:" + std::to_string(pid), "application", clean_display_name(std::move(name)), bundle, pid,
                    false, std::move(icon)});
  }
  return list;
}

}  // namespace hushwave::capture
