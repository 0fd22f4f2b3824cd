#pragma once

#include "bridge/dispatcher.h"
#include "output/playback.h"

namespace hushwave::output {

// The seven native output commands.
void register_output_commands(bridge::Dispatcher& dispatcher, OutputPlaybackState& state);

}  // namespace hushwave::output
