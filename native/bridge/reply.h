#pragma once

#include <string>
#include <utility>

#include "bridge/json.h"

namespace hushwave::bridge {

// A command's answer: its JSON value, or the error text the front end's promise rejects with.
struct Reply {
  bool ok = true;
  Json value;
  std::string error;

  static Reply success(Json value = nullptr) { return {true, std::move(value), {}}; }
  static Reply failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

}  // namespace hushwave::bridge
