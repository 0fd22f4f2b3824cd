/*
 * Provides the fixed product configuration as one shared object, and reads the deployment
 * addresses from the environment into a fresh struct on each call.
 */
#include "app/app_config.h"

#include <cstdlib>

namespace hushwave::app {
namespace {

std::string env_or(const char* name, std::string fallback) {
  // A variable that is set but empty still counts as set and wins over the fallback.
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::move(fallback);
}

}  // namespace

const AppConfig& app_config() {
  static const AppConfig config;
  return config;
}

DeploymentSettings load_deployment_settings() {
  DeploymentSettings s;
  s.dev_url = env_or("HUSHWAVE_DEV_URL", "");
  s.config_service_url = env_or("HUSHWAVE_CONFIG_URL", "");
  s.update_endpoint = env_or("HUSHWAVE_UPDATE_URL", "");
  s.update_public_key = env_or("HUSHWAVE_UPDATE_PUBKEY", "");
  s.sample_server_url = env_or("HUSHWAVE_SAMPLE_URL", "");
  s.model_checkpoint_url = env_or("HUSHWAVE_MODEL_URL", "");
  s.media_adapter = env_or("HUSHWAVE_MEDIA_ADAPTER", "");
  return s;
}

}  // namespace hushwave::app
