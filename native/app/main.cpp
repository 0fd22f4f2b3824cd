/*
 * Runs the program in one of three modes chosen by the first argument: `invoke` runs headless,
 * `cover` renders through a hidden web view, and anything else opens the window. Each mode builds
 * a Host in an inner block, runs it to the end and keeps only the exit code and, where a restart
 * is possible, the restart flag and executable path for use after the Host is gone. Work from
 * other threads or handlers comes back through the Host's event loop. A restart happens only after
 * that block closes, so the old state is torn down before the program starts again.
 */
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/cover_command.h"
#include "app/cover_page.h"
#include "app/headless_invoke.h"
#include "app/host_commands.h"
#include "app/permissions.h"
#include "app/restore_on_termination.h"
#include "bridge/binary_routes.h"
#include "bridge/dispatcher.h"
#include "bridge/echo_route.h"
#include "bridge/embedded_assets.h"
#include "bridge/host_events.h"
#include "bridge/page_server.h"
#include "cover/cover_routes.h"
#include "output/push_route.h"
#include "platform/linux/glib_termination_signals.h"
#include "platform/linux/gtk_save_dialog.h"
#include "platform/linux/host_runtime.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/open_file_limit.h"
#include "platform/linux/private_display.h"
#include "platform/linux/relaunch.h"
#include "platform/linux/single_instance.h"
#include "shell/tray_plugin.h"

namespace {

using namespace hushwave;

// Everything the commands need, built the same way for the window and for headless runs. The
// worker pool is joined before the state its commands touch goes.
struct Host {
  // Members are built top to bottom and destroyed bottom to top. The loop comes first because the
  // dispatcher, events and routes below hold on to it, so it must be the last to go.
  std::unique_ptr<platform::EventLoop> loop = platform::linux_gtk::make_main_loop();
  platform::Services services = platform::linux_host::make_linux_services();
  app::HostState state{services};
  cover::CoverJobs cover_jobs;
  cover::ExportPlace exports;
  // Stays null except in window mode, where main fills it and lends `exports` a raw pointer to it.
  std::unique_ptr<platform::SaveDialog> save_dialog;
  bridge::WorkerPool pool;
  bridge::Dispatcher dispatcher{*loop, pool, app::main_window_may_call};
  bridge::HostEvents events{*loop, bridge::host_event_registry()};
  bridge::BinaryRoutes routes{*loop, pool, events};
  // Last, so it stops catching before what its handler touches goes.
  std::unique_ptr<platform::TerminationSignals> signals = platform::linux_glib::make_termination_signals();

  // Registers commands and routes before anything can dispatch, and hooks up the signals last,
  // once the state their handler stops is complete.
  Host() {
    app::register_host_commands(dispatcher, *loop, services, state, app::load_deployment_settings());
    output::register_output_routes(routes, state.output);
    // Headless runs and tests save exports here instead of asking.
    if (const char* dir = std::getenv("HUSHWAVE_EXPORT_DIR"); dir && *dir) exports.folder = dir;
    cover::register_cover_commands(dispatcher, cover_jobs);
    cover::register_cover_routes(routes, pool, cover_jobs, exports);
    app::restore_on_termination(*signals, state, *loop);
  }
};

constexpr const char* kHelp =
    "usage: hushwave [--show] [--automation] [--screenshot PATH [--exit-after-screenshot]]\n"
    "       hushwave invoke [NAME [JSON-ARGS]] [--for SECONDS]\n"
    "       hushwave cover IN OUT [--preset ID] [--style classic|time-stretch] [--format mp3|wav]\n"
    "       hushwave --version\n";

// Returns 2 for bad options, otherwise the status of the headless run. `launch` is the complete
// original command line, needed only if a command asks for a restart.
int run_invoke(const std::vector<std::string>& words, const std::vector<std::string>& launch) {
  auto parsed = app::parse_invoke_options(words);
  if (!parsed) {
    std::cerr << parsed.error() << '\n';
    return 2;
  }
  std::string executable;
  int code = 0;
  {
    Host host;
    code = app::run_headless_invoke(*parsed, host.dispatcher, *host.loop, *host.services.standard_input, std::cout,
                                    std::cerr);
    if (!host.state.restart_requested) return code;
    // Copied out because the services holding the path are destroyed at the end of this block.
    executable = host.services.install_tree.executable;
  }
  // Flushed first, since output still buffered here could be lost if the relaunch replaces this
  // process.
  std::cout << std::flush;
  auto why = platform::linux_host::relaunch(executable, launch);
  // Reaching this line means the relaunch did not happen, and `why` holds the reason.
  std::cerr << "hushwave: " << why << '\n';
  return 1;
}

// `hushwave cover`: the window's own cover render in a hidden web view, with a progress bar here.
int run_cover(const std::vector<std::string>& words, int argc, char** argv) {
  auto options = app::parse_cover_options(words);
  if (!options) {
    std::cerr << options.error() << '\n';
    return 2;
  }
  // Checked before any display or web view is started, so a bad path fails early. It gives status
  // 1, where a usage error gives 2.
  if (auto checked = app::check_cover_paths(*options); !checked) {
    std::cerr << "hushwave cover: " << checked.error() << '\n';
    return 1;
  }
  // Declared outside the Host's block so that a private display outlives the web view drawn on it.
  std::unique_ptr<platform::linux_host::PrivateDisplay> display;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as unset. A private display is started only when
  // neither X11 nor Wayland is on offer.
  if (!(x11 && *x11) && !(wayland && *wayland)) {
    auto started = platform::linux_host::start_private_display();
    if (!started) {
      std::cerr << "hushwave cover: no graphical session, and " << started.error() << '\n';
      return 1;
    }
    display = std::move(started).value();
  }
  if (!platform::linux_gtk::open_display(&argc, &argv)) {
    std::cerr << "hushwave cover: cannot open a display for the web view\n";
    return 1;
  }
  int code = 1;
  {
    Host host;
    // The render is saved to the path from the command line, with no folder or dialog involved.
    host.exports.exact_file = options->output;
    cover::register_cover_input_route(host.routes, options->input);
    std::string last_line;
    // Skips repeated lines, so frequent progress reports don't rewrite an unchanged bar. The
    // carriage return goes back to the start of the line, so each update overwrites the last.
    auto show = [&last_line](const std::string& line) {
      if (line == last_line) return;
      last_line = line;
      std::cerr << '\r' << line << std::flush;
    };
    // The observer only computes the line and posts it. Printing and `last_line` then stay on the
    // loop, whichever thread reports progress.
    host.cover_jobs.set_observer([&host, show](std::string_view stage, std::uint64_t done, std::uint64_t total) {
      // 30 of 120 gives 0.25. A total of zero counts as finished, which avoids a division by zero.
      const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
      std::string label = stage == "encoding" ? "Encoding" : "Stretching";
      host.loop->post([show, line = app::progress_line(label, fraction)] { show(line); });
    });
    // The page calls this once the render ends, with `error` on failure. An absent or null `error`
    // means success.
    host.dispatcher.add_command("cover_finished", [&](const bridge::Args& args) {
      auto error = args.optional<std::string>("error");
      // Ends the progress line, so the result doesn't land on top of it.
      std::cerr << '\n';
      if (error) {
        std::cerr << "hushwave cover: " << *error << '\n';
      } else {
        std::cout << "Saved " << args.optional<std::string>("path").value_or(options->output.string()) << '\n';
      }
      // Quitting is posted rather than done here, so this handler can return its reply first. `ok`
      // is captured by value because `error` is gone by the time the closure runs.
      host.loop->post([&host, ok = !error] { host.loop->quit(ok ? 0 : 1); });
      return bridge::Reply::success(nullptr);
    });
    bridge::PageServer server(*host.loop, host.dispatcher, embedded::bundle(), host.routes, host.events,
                              host.services.byte_streams);
    // Wraps the page server so that the render script, built from the options, runs when the page
    // loads.
    app::ScriptOnLoad page(server, app::cover_render_script(*options));
    show("Applying effects...");
    platform::linux_gtk::GuiOptions gui;
    gui.console_to_stdout = std::getenv("HUSHWAVE_WEB_CONSOLE") != nullptr;
    code = platform::linux_gtk::run_gui_host(app::app_config().main_window, gui, *host.loop, page, host.services);
  }
  return code;
}

// The session-bus name a plain launch claims. Test hosts that share one bus name themselves apart
// through HUSHWAVE_INSTANCE_ID.
std::string instance_bus_name(const app::AppConfig& config) {
  // Without an id the name is the plain identifier. With HUSHWAVE_INSTANCE_ID set to `test-7` it
  // ends in `.itest_7`.
  std::string name(config.identifier);
  const char* id = std::getenv("HUSHWAVE_INSTANCE_ID");
  if (id && *id) {
    // The letter keeps the added element valid for an id such as `7`, since an element of a
    // well-known D-Bus name may not begin with a digit.
    name += ".i";
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (const char* c = id; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

// Tray, panel shortcut, window events and the page's shortcuts, once the window exists.
void start_shell(Host& host, bool automation) {
  // The handlers below keep references to the panel and the host, so the host must outlive them;
  // main drops the tray and shortcuts before it goes.
  auto& panel = host.state.panel_controller;
  // Under automation the panel stays open when it loses focus, so a test can't lose it to another
  // window.
  panel.set_hide_on_focus_loss(!automation);
  host.services.window->set_event_handler([&panel](platform::WindowEvent event) { panel.window_event(event); });
  host.state.shortcuts.set_page_sink([&host](const std::string& accelerator) {
    (void)host.events.emit("global-shortcut", {{"shortcut", accelerator}, {"state", "Pressed"}});
  });
  // The tray is optional; without one the panel can still be opened by the shortcut.
  if (host.services.tray) {
    shell::start_tray(
        *host.services.tray, panel, *host.loop,
        [&host](const std::string& id) {
          (void)host.events.emit("tray-menu-item", {{"id", id}});
        },
        std::cerr);
  }
  // A shortcut that can't be registered is reported, and the app carries on without it.
  if (auto added = host.state.shortcuts.add_host("CmdOrCtrl+Shift+L", [&panel] { panel.toggle(std::nullopt); });
      !added) {
    std::cerr << "[shell] Ctrl+Shift+L cannot open the panel: " << added.error() << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Failing to raise the limit is only reported, since the program can run with the old one.
  if (auto raised = platform::linux_host::raise_open_file_limit(); !raised)
    std::cerr << "[host] " << raised.error() << '\n';
  const app::AppConfig& config = app::app_config();
  std::vector<std::string> words(argv + 1, argv + argc);
  // Subcommands are recognised only as the first word and get the words after it, before the
  // window's options are parsed.
  if (!words.empty() && words[0] == "cover") return run_cover({words.begin() + 1, words.end()}, argc, argv);
  if (!words.empty() && words[0] == "invoke") return run_invoke({words.begin() + 1, words.end()}, {argv, argv + argc});

  platform::linux_gtk::GuiOptions options;
  options.dev_url = app::load_deployment_settings().dev_url;
  options.console_to_stdout = std::getenv("HUSHWAVE_WEB_CONSOLE") != nullptr;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    if (w == "--version") {
      std::cout << config.product_name << ' ' << config.version << '\n';
      return 0;
    } else if (w == "--help" || w == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (w == "--automation") {
      options.automation = true;
    } else if (w == "--show") {
      options.show_at_start = true;
    } else if (w == "--screenshot" && i + 1 < words.size()) {
      options.screenshot_path = words[++i];
    } else if (w == "--exit-after-screenshot") {
      options.exit_after_screenshot = true;
    } else {
      std::cerr << "hushwave: unknown option " << w << '\n' << kHelp;
      return 2;
    }
  }

  // A plain launch is the one app of the session: a later one only toggles its panel. Test hosts
  // (automation, screenshots) run side by side.
  const std::vector<std::string> launch(argv, argv + argc);
  std::unique_ptr<platform::linux_gio::SingleInstance> instance;
  if (!options.automation && options.screenshot_path.empty()) {
    auto role = platform::linux_gio::SingleInstance::Role::NoBus;
    instance = platform::linux_gio::SingleInstance::claim(instance_bus_name(config), role);
    // The running app has been asked to toggle its panel, so this launch has done its job. Any
    // other role, NoBus included, carries on as a normal start.
    if (role == platform::linux_gio::SingleInstance::Role::AskedOther) return 0;
  }

  if (!platform::linux_gtk::open_display(&argc, &argv)) {
    std::cerr << "hushwave: no graphical session (cannot open a display). Set DISPLAY or WAYLAND_DISPLAY, "
                 "or use `hushwave invoke` for headless commands.\n";
    return 1;
  }
  bool restart = false;
  int code = 0;
  std::string executable;
  {
    Host host;
    if (options.automation) bridge::register_echo_route(host.routes);
    host.save_dialog = platform::linux_gtk::make_save_dialog();
    host.exports.dialog = host.save_dialog.get();
    bridge::PageServer page(*host.loop, host.dispatcher, embedded::bundle(), host.routes, host.events,
                            host.services.byte_streams);
    host.services.tray = platform::linux_gtk::make_tray();
    host.services.shortcuts = platform::linux_gtk::make_global_shortcuts();
    if (instance) {
      instance->on_toggle([&host] { host.state.panel_controller.toggle(std::nullopt); });
    }
    // The shell waits for this callback because start_shell uses the window, which doesn't exist
    // yet.
    options.window_ready = [&host, &options] { start_shell(host, options.automation); };
    code = platform::linux_gtk::run_gui_host(config.main_window, options, *host.loop, page, host.services);
    // Their handlers reach into the host's state, which goes first.
    host.services.tray.reset();
    host.services.shortcuts.reset();
    // `instance` outlives the Host, so its handler is cleared before the panel controller it calls
    // is destroyed.
    if (instance) instance->on_toggle(nullptr);
    restart = host.state.restart_requested;
    executable = host.services.install_tree.executable;
  }
  if (!restart) return code;
  // The claim is given up before relaunching. Otherwise the new process could find the name taken,
  // ask this one to toggle and exit.
  instance.reset();
  auto why = platform::linux_host::relaunch(executable, launch);
  std::cerr << "hushwave: " << why << '\n';
  return 1;
}
