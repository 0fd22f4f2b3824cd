import type { LayerBackend, LayerPlayer } from "./ambience-layers";
import type { SampleLoader } from "./sample-loader";
import { Tone } from "./tone";

/** Ambience layers as looping Tone players through fresh gains into `output`. */
export function toneLayerBackend(
  loader: SampleLoader,
  output: InstanceType<typeof Tone.Gain>,
): LayerBackend {
  const players = new WeakMap<LayerPlayer, InstanceType<typeof Tone.Player>>();
  return {
    async loadPlayer(path, volumeDb) {
      const buffer = await loader.load(path);
      const player = new Tone.Player({
        url: new Tone.ToneAudioBuffer(buffer),
        loop: true,
        volume: volumeDb,
      });
      const layer: LayerPlayer = {
        start: () => player.start(),
        stop: () => player.stop(),
        setVolume: (db) => {
          player.volume.value = db;
        },
        dispose: () => player.dispose(),
      };
      players.set(layer, player);
      return layer;
    },
    createGain(layer) {
      const gain = new Tone.Gain(0).connect(output);
      players.get(layer)?.connect(gain);
      return {
        rampTo: (value, seconds) => gain.gain.rampTo(value, seconds),
        dispose: () => gain.dispose(),
      };
    },
    after: (ms, run) => {
      setTimeout(run, ms);
    },
    random: Math.random,
  };
}
