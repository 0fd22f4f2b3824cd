/*
 * Decodes a command's JSON arguments into C++ types, throwing ArgumentError with the command and
 * key in its text when one doesn't fit. The typed readers share one lookup, which treats a missing
 * key and null alike.
 */
#include "bridge/args.h"

#include <cmath>
#include <limits>

namespace hushwave::bridge {

// Null stands for no arguments and becomes an empty object; any other non-object is refused here,
// so later lookups can rely on an object.
Args::Args(std::string command, const Json& object, ChannelResolver resolver)
    : command_(std::move(command)),
      object_(object.is_null() ? Json::object() : object),
      resolver_(std::move(resolver)) {
  if (!object_.is_object()) {
    throw ArgumentError("invalid args for command " + command_ + ": expected a JSON object, got " +
                        std::string(object_.type_name()));
  }
}

std::string Args::describe(std::string_view key, std::string_view problem) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(problem);
}

// The pointer refers into this object's own copy of the arguments, so it is valid only as long as
// the Args.
const Json* Args::find(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

template <>
std::optional<std::string> Args::optional<std::string>(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  // Optional covers absence only: a value of the wrong type throws instead of counting as missing.
  if (!v->is_string()) throw ArgumentError(describe(key, "expected a string"));
  return v->get<std::string>();
}

template <>
std::optional<bool> Args::optional<bool>(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) throw ArgumentError(describe(key, "expected a boolean"));
  return v->get<bool>();
}

template <>
std::optional<double> Args::optional<double>(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  // Integers pass too, so 3 reads as 3.0.
  if (!v->is_number()) throw ArgumentError(describe(key, "expected a number"));
  return v->get<double>();
}

template <>
std::optional<std::int64_t> Args::optional<std::int64_t>(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    // Values above the signed maximum are stored as unsigned and would turn negative in the
    // conversion below.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      throw ArgumentError(describe(key, "integer out of range"));
    }
    return v->get<std::int64_t>();
  }
  if (v->is_number_float()) {
    // JavaScript has only doubles: 3.0 is an integer, 3.5 and 1e300 are not.
    double d = v->get<double>();
    // The bound sits just under 2^63, about 9.223e18, because casting a double outside the int64
    // range is undefined.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  throw ArgumentError(describe(key, "expected an integer"));
}

template <>
std::optional<std::vector<double>> Args::optional<std::vector<double>>(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) throw ArgumentError(describe(key, "expected an array of numbers"));
  std::vector<double> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // One bad element, null included, rejects the whole array.
    if (!item.is_number()) throw ArgumentError(describe(key, "expected an array of numbers"));
    out.push_back(item.get<double>());
  }
  return out;
}

template <>
std::optional<Json> Args::optional<Json>(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  return *v;
}

ChannelPtr Args::channel(std::string_view key) const {
  const Json* v = find(key);
  if (!v) throw ArgumentError(describe(key, "is missing"));
  // Anything but an object yields end(), the same result as an object without the key, so one
  // check covers both.
  auto id = v->is_object() ? v->find("$channel") : v->end();
  bool valid_id =
      id != v->end() && (id->is_number_unsigned() || (id->is_number_integer() && id->get<std::int64_t>() >= 0));
  if (!valid_id) {
    throw ArgumentError(describe(key, "expected a channel"));
  }
  // Without a resolver no id can be matched, and a well-formed channel is reported as unknown.
  ChannelPtr channel = resolver_ ? resolver_(id->get<std::uint64_t>()) : nullptr;
  if (!channel) throw ArgumentError(describe(key, "unknown channel"));
  return channel;
}

}  // namespace hushwave::bridge
