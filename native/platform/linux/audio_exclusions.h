#pragma once

#include "platform/audio.h"

namespace hushwave::platform::linux_pulse {

// Sound servers and desktop audio daemons: they play on behalf of others and are never a
// capture target. Compared lower-cased.
inline audio::ExclusionTables linux_exclusions() {
  return {
      {"org.pulseaudio", "org.freedesktop.pulseaudio", "org.pipewire", "org.freedesktop.pipewire",
       "org.gnome.settingsdaemon", "pulseaudio", "pipewire", "wireplumber"},
      {"pulseaudio", "pipewire", "wireplumber", "jackd", "jackdbus", "gsd-sound", "gsd-media-keys"},
  };
}

}  // namespace hushwave::platform::linux_pulse
