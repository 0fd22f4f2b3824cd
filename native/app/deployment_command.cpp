/*
 * Serves four of the deployment settings to callers as JSON, from a copy taken at registration.
 */
#include "app/deployment_command.h"

namespace hushwave::app {

void register_deployment_command(bridge::Dispatcher& dispatcher, DeploymentSettings settings) {
  // The handler owns the settings, so it does not depend on the caller's object staying alive.
  dispatcher.add_command("get_deployment_settings", [settings = std::move(settings)](const bridge::Args&) {
    return bridge::Reply::success(Json{{"configServiceUrl", settings.config_service_url},
                                       {"sampleServerUrl", settings.sample_server_url},
                                       {"updateEndpoint", settings.update_endpoint},
                                       {"modelCheckpointUrl", settings.model_checkpoint_url}});
  });
}

}  // namespace hushwave::app
