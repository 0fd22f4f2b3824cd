#pragma once

#include <functional>
#include <optional>
#include <string>

namespace hushwave::platform {

// The desktop's own "save as" dialog.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Main loop only. Proposes `file_name` in the user's music folder. `done` runs once, later, on
  // the main loop: the chosen path (replacing a file there was confirmed in the dialog), or
  // nullopt when the user cancelled.
  virtual void ask(const std::string& file_name, std::function<void(std::optional<std::string> path)> done) = 0;
};

}  // namespace hushwave::platform
