#pragma once

#include <functional>
#include <memory>
#include <string>

namespace hushwave::platform::linux_gio {

// One running app per bus name on the session bus. The first launch owns the name and answers
// "Toggle"; a later launch asks the owner to toggle instead of starting a second app.
class SingleInstance {
 public:
  enum class Role { Primary, AskedOther, NoBus };

  // Claims `bus_name`; when another process holds it, asks that one to toggle its panel and
  // returns null with AskedOther. Null with NoBus when there is no session bus to claim it on.
  static std::unique_ptr<SingleInstance> claim(const std::string& bus_name, Role& role);
  // Gives the name back at once, so a restarted app can claim it.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Runs on the main loop for every later launch.
  void on_toggle(std::function<void()> toggle);

  struct Impl;

 private:
  explicit SingleInstance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hushwave::platform::linux_gio
