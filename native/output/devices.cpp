/*
 * Builds the ids and labels under which the audio host's output devices are presented, and turns
 * such an id back into a device. list_devices marks the default by comparing UIDs and sorts the
 * entries; routing_status condenses that list into a summary. resolve_device enumerates the host
 * again instead of reading an earlier list, so a device may have vanished since it was listed.
 * Nothing is cached between calls.
 */
#include "output/devices.h"

#include <algorithm>
#include <map>

namespace hushwave::output {
namespace {

// Folds only A to Z; bytes of multi-byte characters pass through unchanged, so the result does not
// depend on the locale.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json to_json(const ListedDevice& d) { return Json{{"id", d.id}, {"name", d.name}, {"isDefault", d.is_default}}; }

std::string device_label(const platform::audio::OutputDevice& device) {
  if (!device.name || device.name->find_first_not_of(" \t\n\r\f\v") == std::string::npos) return "Output Device";
  return *device.name;
}

std::string device_id(const platform::audio::OutputHost& host, const platform::audio::OutputDevice& device,
                      const std::string& label) {
  return device.uid ? host.id_prefix() + ":" + *device.uid : "native-output:" + label;
}

Result<std::vector<ListedDevice>> list_devices(platform::audio::OutputHost& host) {
  auto default_device = host.default_device();
  // Without a default device, or with one that has no UID, this stays empty and no entry is marked
  // as default.
  std::optional<std::string> default_uid = default_device ? default_device->uid : std::nullopt;
  auto devices = host.devices();
  if (!devices) return Failure{"Failed to enumerate native output devices: " + devices.error()};

  std::vector<ListedDevice> list;
  std::map<std::string, int> seen;
  for (const auto& device : *devices) {
    auto label = device_label(device);
    int count = ++seen[label];
    // The id is built before the suffix is added, so the number a duplicate gets never enters its
    // id. Two devices called "Speakers" are listed as "Speakers" and "Speakers (2)".
    auto id = device_id(host, device, label);
    if (count > 1) label += " (" + std::to_string(count) + ")";
    list.push_back({std::move(id), std::move(label), device.uid && default_uid && *device.uid == *default_uid});
  }
  // Stable, so names that differ only in case keep the host's order.
  std::stable_sort(list.begin(), list.end(), [](const ListedDevice& a, const ListedDevice& b) {
    if (a.is_default != b.is_default) return a.is_default;
    return lower(a.name) < lower(b.name);
  });
  return list;
}

Result<platform::audio::OutputDevice> resolve_device(platform::audio::OutputHost& host,
                                                     const std::optional<std::string>& id) {
  if (!id) {
    auto device = host.default_device();
    if (!device) return Failure{"No default native output device is available."};
    return *device;
  }
  // Splits at the first colon, so a UID may contain colons itself: "host:a:b" gives the prefix
  // "host" and the UID "a:b".
  auto colon = id->find(':');
  if (colon == std::string::npos) {
    return Failure{"Invalid native output device id '" + *id + "': expected the form " + host.id_prefix() +
                   ":<device>"};
  }
  auto prefix = id->substr(0, colon);
  // The prefix is compared without regard to case, the UID below exactly.
  if (lower(prefix) != lower(host.id_prefix())) {
    return Failure{"Invalid native output device id '" + *id + "': the audio host '" + prefix + "' is not available"};
  }
  auto uid = id->substr(colon + 1);
  auto devices = host.devices();
  if (!devices) return Failure{"Failed to enumerate native output devices: " + devices.error()};
  for (const auto& device : *devices) {
    if (device.uid && *device.uid == uid) return device;
  }
  return Failure{"The native output device '" + *id + "' is no longer available."};
}

RoutingStatus routing_status(platform::audio::OutputHost& host) {
  RoutingStatus status;
  status.backend = host.backend();
  auto listed = list_devices(host);
  // A failed enumeration is reported as a reason, leaving `available` false and the count 0.
  if (!listed) {
    status.reason = listed.error();
    return status;
  }
  const auto& list = *listed;
  status.device_count = static_cast<int>(list.size());
  status.available = !list.empty();
  auto first_default = std::find_if(list.begin(), list.end(), [](const ListedDevice& d) { return d.is_default; });
  if (first_default != list.end()) status.default_device_name = first_default->name;
  if (list.empty()) status.reason = "No native output devices were reported by the OS.";
  return status;
}

Json to_json(const RoutingStatus& s) {
  return Json{{"backend", s.backend},
              {"available", s.available},
              {"defaultDeviceName", nullable(s.default_device_name)},
              {"deviceCount", s.device_count},
              {"reason", nullable(s.reason)}};
}

}  // namespace hushwave::output
