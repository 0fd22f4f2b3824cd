#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "bridge/json.h"

namespace hushwave::bridge {

// A payload field's JSON kind; any number form counts as a number.
enum class FieldKind { String, Number, Boolean, Object, Array };

struct PayloadField {
  std::string name;
  FieldKind kind;
};

// The closed list of events the host may emit to its page, each with its payload's shape: an
// object with exactly these fields. The page declares the same list in its host types.
class EventRegistry {
 public:
  EventRegistry() = default;
  EventRegistry(std::initializer_list<std::pair<std::string, std::vector<PayloadField>>> events);

  // An event the page knows, with a payload of that event's shape; otherwise the reason.
  Status check(std::string_view name, const Json& payload) const;

 private:
  std::map<std::string, std::vector<PayloadField>, std::less<>> events_;
};

// The events this build emits.
const EventRegistry& host_event_registry();

}  // namespace hushwave::bridge
