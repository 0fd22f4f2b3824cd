#pragma once

#include "app/app_config.h"
#include "bridge/dispatcher.h"

namespace hushwave::app {

// get_deployment_settings → {configServiceUrl, sampleServerUrl, updateEndpoint, modelCheckpointUrl}; "" means off.
void register_deployment_command(bridge::Dispatcher& dispatcher, DeploymentSettings settings);

}  // namespace hushwave::app
