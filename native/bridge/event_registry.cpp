/*
 * Checks a host event against a table of names and payload shapes. The name is looked up first,
 * then the payload must be an object holding the declared fields and no others. The first mismatch
 * ends the check, and its text names the event and the field.
 */
#include "bridge/event_registry.h"

#include <algorithm>

namespace hushwave::bridge {
namespace {

bool is_kind(const Json& value, FieldKind kind) {
  switch (kind) {
    case FieldKind::String:
      return value.is_string();
    case FieldKind::Number:
      return value.is_number();
    case FieldKind::Boolean:
      return value.is_boolean();
    case FieldKind::Object:
      return value.is_object();
    case FieldKind::Array:
      return value.is_array();
  }
  // Reached only when `kind` holds none of the listed enumerators; such a field then matches no
  // value.
  return false;
}

const char* kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::String:
      return "a string";
    case FieldKind::Number:
      return "a number";
    case FieldKind::Boolean:
      return "a boolean";
    case FieldKind::Object:
      return "an object";
    case FieldKind::Array:
      return "an array";
  }
  return "?";
}

}  // namespace

EventRegistry::EventRegistry(std::initializer_list<std::pair<std::string, std::vector<PayloadField>>> events)
    : events_(events.begin(), events.end()) {}

Status EventRegistry::check(std::string_view name, const Json& payload) const {
  auto event = events_.find(name);
  if (event == events_.end()) return fail("Unknown host event: " + std::string(name));
  const std::string prefix = "Host event " + event->first + ": ";
  if (!payload.is_object()) return fail(prefix + "payload must be an object");
  // Declared fields are all required. A null counts as present but matches no kind, so it is
  // refused as the wrong type.
  for (const auto& field : event->second) {
    auto value = payload.find(field.name);
    if (value == payload.end()) return fail(prefix + "`" + field.name + "` is missing");
    if (!is_kind(*value, field.kind)) return fail(prefix + "`" + field.name + "` must be " + kind_name(field.kind));
  }
  // The loop above catches missing fields, this one extra ones: a tray-menu-item payload of
  // {"id":"a","x":1} is refused for `x`.
  for (const auto& [key, value] : payload.items()) {
    bool declared = std::any_of(event->second.begin(), event->second.end(),
                                [&key](const PayloadField& field) { return field.name == key; });
    if (!declared) return fail(prefix + "`" + key + "` is not part of its payload");
  }
  return {};
}

// Built on the first call, which C++ makes thread-safe for a local static, and kept until the
// process exits, so HostEvents may hold a reference to it.
const EventRegistry& host_event_registry() {
  // Kept in step with HostEventMap in the page's host types.
  static const EventRegistry registry{
      {"route-progress",
       {{"requestId", FieldKind::String}, {"route", FieldKind::String}, {"progress", FieldKind::Number}}},
      {"tray-menu-item", {{"id", FieldKind::String}}},
      {"global-shortcut", {{"shortcut", FieldKind::String}, {"state", FieldKind::String}}},
  };
  return registry;
}

}  // namespace hushwave::bridge
