#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "platform/event_loop.h"
#include "platform/tray.h"
#include "shell/panel_controller.h"

namespace hushwave::shell {

// The one tray icon's id.
inline constexpr const char* kTrayId = "tray";

// plugin:tray|get_by_id {id}, |set_menu {id, items}, |set_icon {id, width, height, rgba}: the page's
// hold on the tray. `tray` is the services' slot, read at each call; empty without a tray.
void register_tray_plugin(bridge::Dispatcher& dispatcher, const std::shared_ptr<platform::Tray>& tray);

// Shows the tray with the host's minimal menu. A left click toggles the panel under the icon;
// "show" toggles it, "quit" ends the app with 0, any other entry goes to `page_item`. Without a tray
// host, says once on `log` how else to open the panel.
void start_tray(platform::Tray& tray, PanelController& panel, platform::EventLoop& loop,
                std::function<void(const std::string& id)> page_item, std::ostream& log);

}  // namespace hushwave::shell
