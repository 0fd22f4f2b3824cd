#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// What a tap took from the rest of the system, kept on disk so that a later Hushwave can give it
// back if this one dies while capturing.
namespace hushwave::platform::linux_pulse {

struct TapJournal {
  std::string sink;                            // the tap's sink name ("" if unknown)
  std::string previous_default;                // default sink before capture ("" if unknown)
  bool took_default = false;                   // the tap was made the default sink
  std::map<std::uint32_t, std::string> moved;  // sink-input index → its sink before the move

  bool operator==(const TapJournal&) const = default;
};

// A journal as read back: what could be salvaged, and what was wrong with the rest ("" if nothing).
struct ParsedJournal {
  TapJournal journal;
  std::string problem;
};

std::string journal_text(const TapJournal& journal);
// Never throws: wrongly typed fields and entries are left out and named in `problem`.
ParsedJournal parse_journal(std::string_view text);

// $XDG_RUNTIME_DIR/hushwave, else ($XDG_CACHE_HOME or ~/.cache)/hushwave; never a shared folder.
Result<std::string> journal_folder_path();
// Creates the folder (0700) when missing; refuses one that is a link, not ours, or open to others.
Status check_journal_folder();

// Atomic replace through a fresh temporary file; nothing is written in an unsafe folder.
Status write_journal(int owner_pid, const TapJournal& journal);
// nullopt when there is none or the folder is unsafe. A damaged journal is set aside as
// "<name>.corrupt-<time>" (logged) and what could be salvaged from it is returned.
std::optional<TapJournal> read_journal(int owner_pid);
void remove_journal(int owner_pid);

}  // namespace hushwave::platform::linux_pulse
