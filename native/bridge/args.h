#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/channel.h"
#include "bridge/json.h"

namespace hushwave::bridge {

// Thrown by Args for a missing or wrongly typed argument; the dispatcher turns it into the
// command's error text, so a handler never sees half-decoded input.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command's argument object with strict typed access. JSON null counts as absent.
class Args {
 public:
  Args(std::string command, const Json& object, ChannelResolver resolver = {});

  template <typename T>
  T required(std::string_view key) const {
    auto value = optional<T>(key);
    if (!value) throw ArgumentError(describe(key, "is missing"));
    return *std::move(value);
  }

  template <typename T>
  std::optional<T> optional(std::string_view key) const;

  // A channel argument, given by the page as {"$channel": id}.
  ChannelPtr channel(std::string_view key) const;

  const std::string& command() const { return command_; }
  const Json& raw() const { return object_; }

 private:
  std::string describe(std::string_view key, std::string_view problem) const;
  const Json* find(std::string_view key) const;

  std::string command_;
  Json object_;
  ChannelResolver resolver_;
};

template <>
std::optional<std::string> Args::optional<std::string>(std::string_view key) const;
template <>
std::optional<bool> Args::optional<bool>(std::string_view key) const;
template <>
std::optional<double> Args::optional<double>(std::string_view key) const;
template <>
std::optional<std::int64_t> Args::optional<std::int64_t>(std::string_view key) const;
template <>
std::optional<std::vector<double>> Args::optional<std::vector<double>>(std::string_view key) const;
template <>
std::optional<Json> Args::optional<Json>(std::string_view key) const;

}  // namespace hushwave::bridge
