import type { OutputDevice } from "./capture-types";
import type { PlayerState } from "./player-state";
import type { PlayerStore } from "./player-store";
import { mediaDevicesOf, NO_SINK_ID, routingCapabilities } from "./routing-capabilities";

export const DEFAULT_OUTPUT_ID = "default";
export const DEFAULT_OUTPUT_LABEL = "System Default";
export const ENGINE_NOT_READY = "Audio engine is not ready.";
export const ROUTING_UNAVAILABLE_HERE = "Output routing is unavailable in this runtime.";
export const SPEAKER_SELECTION_UNAVAILABLE = "Speaker selection is unavailable in this runtime.";

export interface OutputRoutingDeps {
  store: PlayerStore;
  ensureEngine(): Promise<void>;
  context(): AudioContext | null;
  refreshRoutingState(extra?: Partial<PlayerState>): void;
  /** The runtime whose devices, picker and AudioContext class are used; the page's by default. */
  scope?: typeof globalThis;
}

export type OutputRouting = ReturnType<typeof createOutputRouting>;

/** A context as the runtime may or may not shape it: WebKitGTK has neither member. */
type RoutableContext = AudioContext & {
  setSinkId?: (id: string) => Promise<void>;
  sinkId?: unknown;
};

type AudioOutputPicker = { selectAudioOutput?: () => Promise<MediaDeviceInfo> };

function isDefaultId(id: string): boolean {
  return id === DEFAULT_OUTPUT_ID;
}

/** The runtime's audio outputs: first of each id, unnamed ones numbered, default first. */
async function enumerateOutputs(scope: typeof globalThis): Promise<OutputDevice[]> {
  const mediaDevices = mediaDevicesOf(scope);
  if (typeof mediaDevices?.enumerateDevices !== "function") return [];
  const seen = new Set<string>();
  const entries: OutputDevice[] = [];
  for (const device of await mediaDevices.enumerateDevices()) {
    if (device.kind !== "audiooutput" || !device.deviceId || seen.has(device.deviceId)) continue;
    seen.add(device.deviceId);
    const id = device.deviceId;
    const label =
      device.label?.trim() ||
      (isDefaultId(id) ? DEFAULT_OUTPUT_LABEL : `Audio Output ${entries.length + 1}`);
    entries.push({ id, label, isDefault: isDefaultId(id) });
  }
  entries.sort(
    (a, b) => Number(b.isDefault) - Number(a.isDefault) || a.label.localeCompare(b.label),
  );
  if (!entries.some((entry) => entry.isDefault)) {
    entries.unshift({ id: DEFAULT_OUTPUT_ID, label: DEFAULT_OUTPUT_LABEL, isDefault: true });
  }
  return entries;
}

function pick(entries: OutputDevice[], id: string): OutputDevice | undefined {
  return entries.find((entry) => entry.id === id) ?? entries.find((entry) => isDefaultId(entry.id));
}

/** Routing of the web view's own output (the engine's monitor path) to a device of the runtime. */
export function createOutputRouting(deps: OutputRoutingDeps) {
  const scope = deps.scope ?? globalThis;

  async function readyContext(): Promise<AudioContext> {
    await deps.ensureEngine();
    const context = deps.context();
    if (!context) throw new Error(ENGINE_NOT_READY);
    return context;
  }

  async function routeContextToDevice(context: AudioContext, id: string): Promise<void> {
    const routable = context as RoutableContext;
    if (typeof routable.setSinkId !== "function") throw new Error(NO_SINK_ID);
    await routable.setSinkId(id);
  }

  async function listOutputDevices(): Promise<OutputDevice[]> {
    const entries = await enumerateOutputs(scope);
    const state = deps.store.getState();
    const sinkId = (deps.context() as RoutableContext | null)?.sinkId;
    const currentId =
      typeof sinkId === "string" ? sinkId : state.outputDeviceId || DEFAULT_OUTPUT_ID;
    const picked = pick(entries, currentId);
    deps.refreshRoutingState({
      outputDeviceId: picked?.id ?? currentId,
      outputDeviceName: picked?.label ?? (state.outputDeviceName || DEFAULT_OUTPUT_LABEL),
    });
    return entries;
  }

  async function setOutputDevice(id: string): Promise<void> {
    const context = await readyContext();
    const capabilities = routingCapabilities(scope);
    if (!capabilities.supported) {
      deps.refreshRoutingState();
      throw new Error(capabilities.reason ?? ROUTING_UNAVAILABLE_HERE);
    }
    await routeContextToDevice(context, id);
    const picked = pick(await enumerateOutputs(scope), id);
    deps.refreshRoutingState({
      outputDeviceId: picked?.id ?? id,
      outputDeviceName: picked?.label ?? DEFAULT_OUTPUT_LABEL,
    });
  }

  async function promptForOutputDevice(): Promise<void> {
    const capabilities = routingCapabilities(scope);
    if (!capabilities.canPrompt) {
      deps.refreshRoutingState();
      throw new Error(capabilities.reason ?? SPEAKER_SELECTION_UNAVAILABLE);
    }
    const picker = mediaDevicesOf(scope) as AudioOutputPicker | undefined;
    if (typeof picker?.selectAudioOutput !== "function") return;
    // A cancelled picker rejects here, before anything is changed.
    const device = await picker.selectAudioOutput();
    const chosen: OutputDevice = {
      id: device.deviceId,
      label: device.label?.trim() || DEFAULT_OUTPUT_LABEL,
      isDefault: isDefaultId(device.deviceId),
    };
    const context = await readyContext();
    await routeContextToDevice(context, chosen.id);
    const picked = pick(await enumerateOutputs(scope), chosen.id) ?? chosen;
    deps.refreshRoutingState({ outputDeviceId: picked.id, outputDeviceName: picked.label });
  }

  return { listOutputDevices, setOutputDevice, promptForOutputDevice, routeContextToDevice };
}
