#pragma once

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace hushwave::bridge {

// A table that may only grow before it first serves: from then on other threads hold
// references into it, so a late registration is a programming error and ends the process.
class RegistrationFreeze {
 public:
  void freeze() { frozen_.store(true, std::memory_order_release); }

  void require_open(std::string_view table, std::string_view name) const {
    if (!frozen_.load(std::memory_order_acquire)) return;
    std::cerr << "[host] fatal: " << table << ' ' << name
              << " registered after the first dispatch; register everything before serving\n";
    std::abort();
  }

 private:
  std::atomic<bool> frozen_{false};
};

}  // namespace hushwave::bridge
