import { allOff, type EffectSettings } from "../constants/effect-settings";
import { generatorSampleBase } from "../generator/facade/sample-service";
import type { GeneratorState } from "../generator/facade-state";
import type { GeneratorMessage } from "../generator/messages";
import type { GenreId } from "../generator/pattern-types";
import type { ResolvedOptions } from "../generator/resolve-generation";
import type { MixerLevels } from "../generator/sound-params";
import type { Message } from "./message-types";

/** What the generator messages need of the player. */
export interface GenPlayer {
  stop(): void;
  getState(): { systemCaptureActive: boolean };
  setEffects(settings: EffectSettings): void;
  /** Builds the player's chain; connectGenStream does it too when it was not done. */
  ensureEngine?: () => Promise<void>;
  stopSystemCapture?: () => Promise<void> | void;
  connectGenStream?: (stream: MediaStream) => Promise<void>;
  disconnectGenStream?: () => void;
}

/** The facade's operations that messages reach. */
export interface GenFacade {
  play(genre: GenreId, seed: number, bpm: number, options?: ResolvedOptions): Promise<void>;
  stop(): void;
  regenerate(seed: number, options?: ResolvedOptions): Promise<void>;
  getState(): GeneratorState;
  getAudioContext(): AudioContext | null;
  connectOutput(node?: AudioNode | null): void;
  setStreamMode(enabled: boolean): void;
  setSimpleMode(enabled: boolean): void;
  setMixerLevels(levels: Partial<MixerLevels>): void;
}

/** The facade and its models are loaded with the first PLAY_GEN, never at start-up. */
async function loadFacade(): Promise<GenFacade> {
  const [{ createGeneratorFacade }, { MusicModels }, { ENGINE_SAMPLE_RATE }] = await Promise.all([
    import("../generator/facade"),
    import("../generator/models"),
    import("../engine/audio-engine"),
  ]);
  return createGeneratorFacade(
    { externalEffects: true },
    {
      models: new MusicModels().forEngine(),
      sampleBase: generatorSampleBase(),
      sampleRate: ENGINE_SAMPLE_RATE,
    },
  );
}

const stoppedElsewhere = new Set<() => void>();

/** Radio or a capture stopped generated music: views that show it learn it here. */
export function onGeneratorStoppedElsewhere(listener: () => void): () => void {
  stoppedElsewhere.add(listener);
  return () => stoppedElsewhere.delete(listener);
}

type Register = (type: string, handle: (message: Message) => Promise<unknown> | unknown) => void;
type Of<T extends GeneratorMessage["type"]> = Extract<GeneratorMessage, { type: T }>;

export interface GenMessages {
  /** Before radio or capture takes over: silence the generator and unplug its stream. */
  stopGenerator(): void;
}

export function registerGenMessages(
  register: Register,
  player: GenPlayer,
  createFacade: () => Promise<GenFacade> = loadFacade,
): GenMessages {
  let facade: GenFacade | null = null;
  let creating: Promise<GenFacade> | null = null;
  let destination: MediaStreamAudioDestinationNode | null = null;

  const ensureFacade = (): Promise<GenFacade> => {
    if (facade) return Promise.resolve(facade);
    creating ??= createFacade().then(
      (created) => {
        facade = created;
        return created;
      },
      (error: unknown) => {
        creating = null;
        throw error;
      },
    );
    return creating;
  };

  const stopGenerator = () => {
    if (facade) {
      facade.stop();
      facade.connectOutput(null);
      player.disconnectGenStream?.();
      for (const listener of [...stoppedElsewhere]) listener();
    }
    destination = null;
  };

  const connect = async (generator: GenFacade) => {
    const context = generator.getAudioContext();
    if (!context) return;
    if (context.state === "suspended") await context.resume();
    const node = context.createMediaStreamDestination();
    destination = node;
    generator.connectOutput(node);
    await player.connectGenStream?.(node.stream);
  };

  const reconnect = () => {
    if (facade && destination) facade.connectOutput(destination);
  };

  register("PLAY_GEN", async (message) => {
    const m = message as Of<"PLAY_GEN">;
    player.stop();
    if (player.getState().systemCaptureActive) await player.stopSystemCapture?.();
    // The player's chain is built while the generator loads, not after it. A failure here is
    // met again, and reported, when the stream connects.
    const chainReady = player.ensureEngine?.().catch(() => undefined);
    const generator = await ensureFacade();
    await generator.play(m.genre, m.seed, m.bpm, m.options);
    await chainReady;
    await connect(generator);
  });
  register("STOP_GEN", () => {
    if (facade) {
      facade.stop();
      facade.connectOutput(null);
    }
    player.disconnectGenStream?.();
    destination = null;
  });
  register("REGENERATE_GEN", async (message) => {
    const m = message as Of<"REGENERATE_GEN">;
    if (!facade) return;
    await facade.regenerate(m.seed, m.options);
    reconnect();
  });
  register("REMIX_GEN", async (message) => {
    const m = message as Of<"REMIX_GEN">;
    if (!facade) return;
    await facade.regenerate(facade.getState().seed, m.options);
    reconnect();
  });
  register("SET_GEN_STREAM_MODE", (message) => {
    facade?.setStreamMode((message as Of<"SET_GEN_STREAM_MODE">).enabled);
  });
  register("SET_GEN_SIMPLE_MODE", (message) => {
    facade?.setSimpleMode((message as Of<"SET_GEN_SIMPLE_MODE">).enabled);
  });
  register("SET_GEN_MIXER", (message) => {
    facade?.setMixerLevels((message as Of<"SET_GEN_MIXER">).levels);
  });
  register("SET_GEN_EFFECTS", (message) => {
    const m = message as Of<"SET_GEN_EFFECTS">;
    player.setEffects(m.powerOn === true ? m.settings : allOff(m.settings));
  });

  return { stopGenerator };
}
