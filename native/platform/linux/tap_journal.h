#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// What a tap took from the rest of the system, kept on disk so that a later Hushwave can give it
// back if this one dies while capturing.
namespace hushwave::platform::linux_pulse {

struct TapJournal {
  std::string sink;                            // the tap's sink name
  std::string previous_default;                // default sink before capture ("" if unknown)
  bool took_default = false;                   // the tap was made the default sink
  std::map<std::uint32_t, std::string> moved;  // sink-input index → its sink before the move
};

std::string journal_path(int owner_pid);
// Atomic replace; false when it could not be written.
bool write_journal(int owner_pid, const TapJournal& journal);
std::optional<TapJournal> read_journal(int owner_pid);
void remove_journal(int owner_pid);

}  // namespace hushwave::platform::linux_pulse
