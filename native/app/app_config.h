#pragma once

#include <string>
#include <string_view>

namespace hushwave::app {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view content = "index.html";
  std::string_view title = "Hushwave";
  int width = 350;
  int height = 300;
  bool visible_at_start = false;
  bool decorations = false;
  bool resizable = false;
  bool always_on_top = true;
  bool all_workspaces = true;
  bool skip_taskbar = true;
};

// The compiled configuration: identity and the one window.
struct AppConfig {
  std::string_view product_name = "Hushwave";
  std::string_view version = HUSHWAVE_VERSION;
  std::string_view identifier = "app.hushwave.desktop";
  std::string_view description = "Lo-fi radio and audio effects desktop app";
  std::string_view frontend_entry = "index.html";
  WindowConfig main_window;
};

const AppConfig& app_config();

// Deployment settings: compiled defaults, overridden by the environment so tests can point them
// at loopback servers. An empty address disables the feature that uses it.
struct DeploymentSettings {
  std::string dev_url;             // HUSHWAVE_DEV_URL: serve the front end from a dev server
  std::string config_service_url;  // HUSHWAVE_CONFIG_URL
  std::string update_endpoint;     // HUSHWAVE_UPDATE_URL
  std::string sample_server_url;   // HUSHWAVE_SAMPLE_URL
};

DeploymentSettings load_deployment_settings();

}  // namespace hushwave::app
