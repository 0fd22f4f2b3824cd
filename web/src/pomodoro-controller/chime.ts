/** What the chime needs of an audio context: the Web Audio AudioContext in the app. */
export interface ChimeContext {
  readonly state: string;
  readonly destination: AudioNode;
  resume(): Promise<void>;
  decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer>;
  createBufferSource(): AudioBufferSourceNode;
  createGain(): GainNode;
}

export interface ChimeElement {
  volume: number;
  play(): Promise<void>;
}

export interface ChimeDeps {
  createContext(): ChimeContext;
  fetchFile(path: string): Promise<Response>;
  /** An element playing the file; in the app, one fed by a `blob:` address of it. */
  createElement(path: string): Promise<ChimeElement>;
}

export const CHIME_GAIN = 0.6;

/**
 * Chimes sound on a context of the timer's own, outside the effect chain and the player's
 * volume; when that fails, on a media element. A chime never throws.
 */
export function createChimePlayer(deps: ChimeDeps) {
  let context: ChimeContext | null = null;
  const buffers = new Map<string, AudioBuffer>();

  async function playThroughContext(path: string): Promise<void> {
    context ??= deps.createContext();
    if (context.state === "suspended") await context.resume();
    let buffer = buffers.get(path);
    if (!buffer) {
      const response = await deps.fetchFile(path);
      if (!response.ok) {
        throw new Error(`Unable to load pomodoro chime "${path}" (${response.status})`);
      }
      buffer = await context.decodeAudioData(await response.arrayBuffer());
      buffers.set(path, buffer);
    }
    const source = context.createBufferSource();
    source.buffer = buffer;
    const gain = context.createGain();
    gain.gain.value = CHIME_GAIN;
    source.connect(gain);
    gain.connect(context.destination);
    source.start();
  }

  return async function playChime(path: string): Promise<void> {
    try {
      await playThroughContext(path);
    } catch (error) {
      try {
        const element = await deps.createElement(path);
        element.volume = CHIME_GAIN;
        await element.play();
      } catch (fallbackError) {
        console.error("[pomodoro] Failed to play chime:", error);
        console.error("[pomodoro] Fallback audio element playback failed:", fallbackError);
      }
    }
  };
}
