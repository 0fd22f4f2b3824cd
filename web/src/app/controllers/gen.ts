import { signal } from "@preact/signals";
import { type EffectSettings, normalize } from "../../constants/effect-settings";
import type { GeneratorState } from "../../generator/facade-state";
import { type GenState, loadGenState, saveGenState } from "../../generator/gen-state";
import { createGeneratorClient } from "../../generator/generator-client";
import type { SendMessage } from "../../generator/messages";
import type { GenerationOptions } from "../../generator/pattern-types";
import { resolveGeneration } from "../../generator/resolve-generation";
import {
  deleteSavedSeed,
  listSavedSeeds,
  markSeedPlayed,
  type SavedSeed,
  saveSeed,
  watchSavedSeeds,
} from "../../generator/saved-seeds";
import type { MixerLevels } from "../../generator/sound-params";
import {
  getTemplateFavorites,
  toggleTemplateFavorite,
  watchTemplateFavorites,
} from "../../generator/template-favorites";
import { mergeTemplates, type TemplateList } from "../../generator/template-manifest";
import { loadTemplates, watchTemplates } from "../../generator/template-store";
import type { GenerationTemplate } from "../../generator/templates";
import {
  chooseTemplate as chosenTemplateState,
  pushSeedHistory,
  regenerateOptions,
  resolveForSeed,
} from "../../generator/view-operations";

export interface GenDeps {
  send: SendMessage;
  /** Draws fresh seeds; 0 ≤ r < 1. */
  random?: () => number;
}

export const FALLBACK_ERROR = "Generated music could not start.";

const userText = (error: unknown): string =>
  error instanceof Error && error.message ? error.message : FALLBACK_ERROR;

const SAVED_STATE_KEYS = [
  "templateId",
  "seed",
  "genre",
  "bpm",
  "streamMode",
  "lockDrumKit",
  "lockKeyTone",
  "effectsPresetId",
  "effectSettings",
  "effectsPowerOn",
  "effects",
  "mixerLevels",
  "generationOptions",
] as const satisfies readonly (keyof GenState)[];

/** The Gen mode's state and actions; the music itself is reached only through the client. */
export function createGenController(deps: GenDeps) {
  const random = deps.random ?? Math.random;
  const client = createGeneratorClient(deps.send);
  const player = signal<GeneratorState>(client.getState());
  const state = signal<GenState | null>(null);
  const templates = signal<TemplateList>(mergeTemplates(null));
  const favorites = signal<string[]>([]);
  const saved = signal<SavedSeed[]>([]);
  const error = signal<string | null>(null);
  /** A start or regenerate is on its way. */
  const pending = signal(false);
  /** Seeds left behind by Next, for Previous; lives only as long as the controller. */
  const history = signal<number[]>([]);

  client.subscribe((next) => {
    player.value = next;
  });

  const disposers: (() => void)[] = [];

  async function open(): Promise<void> {
    close();
    disposers.push(
      watchSavedSeeds((next) => {
        saved.value = next;
      }),
      watchTemplates((next) => {
        templates.value = next;
      }),
      watchTemplateFavorites((next) => {
        favorites.value = next;
      }),
    );
    const [loadedState, list, favs, seeds] = await Promise.all([
      loadGenState(),
      loadTemplates(),
      getTemplateFavorites(),
      listSavedSeeds(),
    ]);
    state.value = loadedState;
    templates.value = list;
    favorites.value = favs;
    saved.value = seeds;
  }

  function close(): void {
    for (const dispose of disposers.splice(0)) dispose();
  }

  const current = (): GenState => {
    if (!state.value) throw new Error("The generator view is not open yet.");
    return state.value;
  };

  async function store(next: GenState): Promise<void> {
    state.value = next;
    state.value = await saveGenState(next);
  }

  /** Mixer levels, then the effect settings with the power flag. */
  function apply(s: GenState): void {
    client.setMixerLevels(s.mixerLevels);
    client.setEffectSettings(s.effectSettings, s.effectsPowerOn);
  }

  /** The action on its way, so that a save takes the seed it lands on, not the one before. */
  let inFlight: Promise<void> = Promise.resolve();

  /** Runs a user action: its failure becomes the view's error line, and one start at a time. */
  async function act(action: () => Promise<void>): Promise<void> {
    if (pending.value) return;
    error.value = null;
    pending.value = true;
    const run = (async () => {
      try {
        await action();
      } catch (failure) {
        error.value = userText(failure);
      } finally {
        pending.value = false;
      }
    })();
    inFlight = run;
    await run;
  }

  async function startSeed(s: GenState, seed: number): Promise<void> {
    const resolved = resolveForSeed(s, seed);
    await client.play(resolved.genre, seed, resolved.bpm, resolved.options);
    apply(s);
    await store({ ...s, seed, genre: resolved.genre, bpm: resolved.bpm });
  }

  /** Next and Previous: the template chooses afresh for the seed. */
  async function moveTo(seed: number): Promise<void> {
    const s: GenState = { ...current(), generationOptions: {} };
    if (client.getState().playing) {
      await client.regenerate(seed, resolveForSeed(s, seed).options);
      apply(s);
      await store({ ...s, seed });
    } else {
      await startSeed(s, seed);
    }
  }

  const freshSeed = () => Math.floor(100000 * random());

  return {
    client,
    player,
    state,
    templates,
    favorites,
    saved,
    error,
    pending,
    history,
    open,
    close,

    play: () => act(() => startSeed(current(), current().seed)),

    stop(): void {
      error.value = null;
      client.stop();
      history.value = [];
    },

    next: () =>
      act(async () => {
        if (client.getState().playing)
          history.value = pushSeedHistory(history.value, current().seed);
        await moveTo(freshSeed());
      }),

    previous: () =>
      act(async () => {
        const last = history.value.at(-1);
        if (last === undefined) return;
        history.value = history.value.slice(0, -1);
        await moveTo(last);
      }),

    /** The main action while playing: the given seed, the locks keeping their choices. */
    regenerate: (seed: number) =>
      act(async () => {
        const s = current();
        const resolved = resolveGeneration(s.templateId, seed, regenerateOptions(s), s.genre);
        if (client.getState().playing) {
          await client.regenerate(seed, resolved.options);
          apply(s);
          await store({ ...s, seed });
        } else {
          await client.play(resolved.genre, seed, resolved.bpm, resolved.options);
          apply(s);
          await store({ ...s, seed, genre: resolved.genre, bpm: resolved.bpm });
        }
      }),

    remix: (changes: GenerationOptions) =>
      act(async () => {
        const s = current();
        const next = { ...s, generationOptions: { ...s.generationOptions, ...changes } };
        await store(next);
        if (client.getState().playing) await client.remix(resolveForSeed(next, next.seed).options);
      }),

    chooseTemplate: (template: GenerationTemplate) =>
      act(async () => {
        const next = chosenTemplateState(current(), template);
        await store(next);
        if (client.getState().playing) await startSeed(next, next.seed);
      }),

    async toggleFavorite(templateId: string): Promise<void> {
      favorites.value = await toggleTemplateFavorite(templateId);
    },

    async setLock(lock: "lockDrumKit" | "lockKeyTone", on: boolean): Promise<void> {
      await store({ ...current(), [lock]: on });
    },

    async setStreamMode(on: boolean): Promise<void> {
      client.setStreamMode(on);
      await store({ ...current(), streamMode: on });
    },

    setSimpleMode(on: boolean): void {
      client.setSimpleMode(on);
    },

    async setMixerLevel(key: keyof MixerLevels, level: number): Promise<void> {
      const s = current();
      client.setMixerLevels({ [key]: level });
      await store({ ...s, mixerLevels: { ...s.mixerLevels, [key]: level } });
    },

    /** Hand edits, the power switch and pack presets alike make the settings the user's own. */
    async editEffects(settings: EffectSettings, powerOn: boolean = current().effectsPowerOn) {
      const next: GenState = {
        ...current(),
        effectsPresetId: "custom",
        effectSettings: normalize(settings),
        effectsPowerOn: powerOn,
      };
      // Only the generator's own sound: while it is silent the player belongs to another mode.
      if (client.getState().playing) client.setEffectSettings(next.effectSettings, powerOn);
      await store(next);
    },

    async save(): Promise<SavedSeed> {
      await inFlight;
      return saveSeed(current(), client.getState().instrumentInfo);
    },

    playSaved: (seed: SavedSeed) =>
      act(async () => {
        const s = current();
        const next: GenState = { ...s };
        for (const key of SAVED_STATE_KEYS) Object.assign(next, { [key]: seed[key] });
        await startSeed(next, seed.seed);
        client.setStreamMode(seed.streamMode);
        await markSeedPlayed(seed.id);
      }),

    deleteSaved: (id: string) => deleteSavedSeed(id),

    dispose(): void {
      close();
      client.dispose();
    },
  };
}

export type GenController = ReturnType<typeof createGenController>;
