import type { EffectSettings } from "../constants/effect-settings";
import { logFailure } from "../log/log-failure";
import { copyGeneratorState, type GeneratorState, initialGeneratorState } from "./facade-state";
import type { GeneratorMessage, SendMessage } from "./messages";
import type { GenreId } from "./pattern-types";
import type { ResolvedOptions } from "./resolve-generation";
import type { MixerLevels } from "./sound-params";

export interface GeneratorClient {
  /** Resolves when the controller has started the music; rejects with its error. */
  play(genre: GenreId, seed: number, bpm: number, options: ResolvedOptions): Promise<void>;
  stop(): void;
  /** The music was stopped by someone else (radio, a capture): only the picture changes. */
  markStopped(): void;
  regenerate(seed: number, options: ResolvedOptions): Promise<void>;
  remix(options: ResolvedOptions): Promise<void>;
  setStreamMode(enabled: boolean): void;
  setSimpleMode(enabled: boolean): void;
  setMixerLevels(levels: Partial<MixerLevels>): void;
  setEffectSettings(settings: EffectSettings, powerOn: boolean): void;
  getState(): GeneratorState;
  /** Returns the unsubscribe function. */
  subscribe(listener: (state: GeneratorState) => void): () => void;
  dispose(): void;
}

/**
 * The generator view's side of the messages. The facade never reports back, so the client's
 * record, updated before each request, is the view's only picture of it.
 */
export function createGeneratorClient(send: SendMessage): GeneratorClient {
  let state = initialGeneratorState();
  const listeners = new Set<(state: GeneratorState) => void>();

  const update = (change: Partial<GeneratorState>) => {
    state = { ...state, ...change };
    for (const listener of [...listeners]) {
      try {
        listener(copyGeneratorState(state));
      } catch (error) {
        logFailure("[generator]", "a state listener")(error);
      }
    }
  };

  const sendAwaited = async (message: GeneratorMessage) => {
    await send(message);
  };
  const sendLogged = (message: GeneratorMessage) => {
    send(message).catch(logFailure("[generator]", message.type));
  };

  return {
    async play(genre, seed, bpm, options) {
      update({ genre, seed, bpm, playing: true });
      try {
        await sendAwaited({ type: "PLAY_GEN", genre, seed, bpm, options });
      } catch (error) {
        // A start that failed plays nothing: the picture must not say otherwise.
        update({ playing: false });
        throw error;
      }
    },
    stop() {
      update({ playing: false });
      sendLogged({ type: "STOP_GEN" });
    },
    markStopped() {
      if (state.playing) update({ playing: false });
    },
    async regenerate(seed, options) {
      update({ seed });
      await sendAwaited({ type: "REGENERATE_GEN", seed, options });
    },
    async remix(options) {
      await sendAwaited({ type: "REMIX_GEN", options });
    },
    setStreamMode(enabled) {
      // The facade keeps stream mode off in simple mode; so does its picture.
      if (!state.simpleMode) update({ streamMode: enabled });
      sendLogged({ type: "SET_GEN_STREAM_MODE", enabled });
    },
    setSimpleMode(enabled) {
      update(enabled ? { simpleMode: true, streamMode: false } : { simpleMode: false });
      sendLogged({ type: "SET_GEN_SIMPLE_MODE", enabled });
    },
    setMixerLevels(levels) {
      update({ mixerLevels: { ...state.mixerLevels, ...levels } });
      sendLogged({ type: "SET_GEN_MIXER", levels });
    },
    setEffectSettings(settings, powerOn) {
      sendLogged({ type: "SET_GEN_EFFECTS", settings, powerOn });
    },
    getState: () => copyGeneratorState(state),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      listeners.clear();
    },
  };
}
