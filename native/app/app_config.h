#pragma once

#include <string>
#include <string_view>

#include "platform/main_window.h"

namespace hushwave::app {

// The compiled configuration: identity and the one window. Version and identifier come from the
// build (the CMake project version and its application id).
struct AppConfig {
  std::string_view product_name = "Hushwave";
  std::string_view version = HUSHWAVE_VERSION;
  std::string_view identifier = HUSHWAVE_APP_ID;
  std::string_view description = "Lo-fi radio and audio effects desktop app";
  std::string_view frontend_entry = "index.html";
  platform::WindowSettings main_window{.label = "main",
                                       .content = "index.html",
                                       .title = "Hushwave",
                                       .width = 350,
                                       .height = 300,
                                       .visible_at_start = false,
                                       .decorations = false,
                                       .resizable = false,
                                       .always_on_top = true,
                                       .all_workspaces = true,
                                       .skip_taskbar = true};
};

const AppConfig& app_config();

// Deployment settings: compiled defaults, overridden by the environment so tests can point them
// at loopback servers. An empty address disables the feature that uses it.
struct DeploymentSettings {
  std::string dev_url;               // HUSHWAVE_DEV_URL: serve the front end from a dev server
  std::string config_service_url;    // HUSHWAVE_CONFIG_URL
  std::string update_endpoint;       // HUSHWAVE_UPDATE_URL
  std::string update_public_key;     // HUSHWAVE_UPDATE_PUBKEY: Base64 of the minisign public-key file
  std::string sample_server_url;     // HUSHWAVE_SAMPLE_URL
  std::string model_checkpoint_url;  // HUSHWAVE_MODEL_URL: where the music models' checkpoints are served
  std::string media_adapter;         // HUSHWAVE_MEDIA_ADAPTER: a program speaking the media adapter contract
};

DeploymentSettings load_deployment_settings();

}  // namespace hushwave::app
