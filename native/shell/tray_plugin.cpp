/*
 * Connects the page's tray commands and the host's own tray events to one platform tray. Each
 * command looks the tray up by id, checks the page's data in full and then hands it to the tray,
 * so a refused menu or icon leaves the current one as it was. Events run the other way: clicks and
 * menu choices arrive through handlers that drive the panel, the event loop or the page.
 */
#include "shell/tray_plugin.h"

#include <cmath>
#include <ostream>

#include "shell/tray_menu.h"

namespace hushwave::shell {
namespace {

constexpr std::int64_t kMaxIconSide = 256;

// Null stands for two cases, an id other than kTrayId and an empty slot, and callers treat both as
// "no such tray". The pointer is borrowed; the slot keeps ownership.
platform::Tray* tray_named(const bridge::Args& args, const std::shared_ptr<platform::Tray>& tray) {
  return args.required<std::string>("id") == kTrayId ? tray.get() : nullptr;
}

bridge::Reply no_tray(const bridge::Args& args) {
  return bridge::Reply::failure("There is no tray \"" + args.required<std::string>("id") + "\"");
}

Result<platform::RgbaImage> decode_icon(const bridge::Args& args) {
  auto width = args.required<std::int64_t>("width");
  auto height = args.required<std::int64_t>("height");
  // Checked before the multiplication below, which then stays between 4 and 256 × 256 × 4 = 262144
  // and can neither overflow nor turn negative in the cast.
  if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide)
    return fail("Tray icon: width and height must be between 1 and " + std::to_string(kMaxIconSide));
  auto rgba = args.required<Json>("rgba");
  // Four entries per pixel: a 16 × 16 icon needs exactly 1024.
  if (!rgba.is_array() || rgba.size() != static_cast<std::size_t>(width * height * 4))
    return fail("Tray icon: `rgba` must hold width × height × 4 bytes");
  platform::RgbaImage image{static_cast<int>(width), static_cast<int>(height), {}};
  image.pixels.reserve(rgba.size());
  for (const auto& byte : rgba) {
    // The range is checked on the wide integer, because the cast to a byte would turn 256 into 0
    // without a word. A float such as 1.0 is refused too.
    if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255)
      return fail("Tray icon: every `rgba` entry must be an integer from 0 to 255");
    image.pixels.push_back(static_cast<std::uint8_t>(byte.get<std::int64_t>()));
  }
  return image;
}

}  // namespace

void register_tray_plugin(bridge::Dispatcher& dispatcher, const std::shared_ptr<platform::Tray>& tray) {
  // The lambdas capture the slot by reference, so the shared_ptr itself must outlive the
  // dispatcher's commands.
  dispatcher.add_plugin_command("tray", "get_by_id", [&tray](const bridge::Args& args) {
    // An unknown tray is an answer here, a success without a value, while the two setters report
    // it as a failure.
    return tray_named(args, tray) ? bridge::Reply::success(kTrayId) : bridge::Reply::success();
  });
  dispatcher.add_plugin_command("tray", "set_menu", [&tray](const bridge::Args& args) {
    platform::Tray* found = tray_named(args, tray);
    if (!found) return no_tray(args);
    auto items = parse_tray_menu(args.required<Json>("items"));
    if (!items) return bridge::Reply::failure(items.error());
    found->set_menu(std::move(*items));
    return bridge::Reply::success();
  });
  dispatcher.add_plugin_command("tray", "set_icon", [&tray](const bridge::Args& args) {
    platform::Tray* found = tray_named(args, tray);
    if (!found) return no_tray(args);
    auto image = decode_icon(args);
    if (!image) return bridge::Reply::failure(image.error());
    found->set_icon(std::move(*image));
    return bridge::Reply::success();
  });
}

void start_tray(platform::Tray& tray, PanelController& panel, platform::EventLoop& loop,
                std::function<void(const std::string& id)> page_item, std::ostream& log) {
  platform::TrayHandlers handlers;
  handlers.activate = [&panel](int x, int y) {
    // The click comes as a point, so it is passed on as a 1 × 1 rectangle at that spot.
    panel.tray_clicked(TrayRect{.x = static_cast<double>(x), .y = static_cast<double>(y), .width = 1, .height = 1});
  };
  handlers.menu_item = [&panel, &loop, page_item = std::move(page_item)](const std::string& id) {
    // The host's ids are matched first, so a page entry with the id "show" or "quit" gets the
    // host's action and does not reach `page_item`.
    if (id == "show") {
      panel.toggle(std::nullopt);
    } else if (id == "quit") {
      loop.quit(0);
    } else if (page_item) {
      page_item(id);
    }
  };
  // The flag lives in the closure, hence `mutable`; later calls return without logging.
  handlers.no_host = [&log, said = false]() mutable {
    if (said) return;
    said = true;
    log << "[shell] This desktop shows no tray icons. Open Hushwave's panel with Ctrl+Shift+L, or by "
           "launching hushwave again.\n"
        << std::flush;
  };
  // The handlers keep references to the panel, the loop and the log, which must live as long as
  // the tray can call them.
  tray.start(std::move(handlers));
  tray.set_menu(minimal_tray_menu());
}

}  // namespace hushwave::shell
