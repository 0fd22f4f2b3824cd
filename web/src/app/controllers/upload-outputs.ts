import type { OriginalOutput, PreviewOutput } from "./upload";

/** Decodes a whole file with a temporary audio context, closed afterwards. */
export async function decodeWithTemporaryContext(bytes: ArrayBuffer): Promise<AudioBuffer> {
  const context = new AudioContext();
  try {
    return await context.decodeAudioData(bytes);
  } finally {
    void context.close().catch(() => {});
  }
}

/** One audio context for every preview, made when the first preview plays. */
export function createPreviewOutput(): PreviewOutput {
  const context = new AudioContext();
  let source: AudioBufferSourceNode | null = null;
  let startedAt = 0;
  return {
    play(buffer, offset, onEnded) {
      source?.stop();
      const node = new AudioBufferSourceNode(context, { buffer });
      node.connect(context.destination);
      node.onended = () => {
        if (source !== node) return;
        source = null;
        onEnded();
      };
      source = node;
      void context.resume();
      startedAt = context.currentTime;
      node.start(0, offset);
    },
    stop() {
      const node = source;
      source = null;
      if (!node) return 0;
      node.onended = null;
      node.stop();
      return context.currentTime - startedAt;
    },
  };
}

/** The unprocessed file on a media element, through a `blob:` address released with it. */
export function createOriginalOutput(element: HTMLAudioElement = new Audio()): OriginalOutput {
  let url: string | null = null;
  return {
    load(file) {
      if (url) URL.revokeObjectURL(url);
      url = URL.createObjectURL(file);
      element.src = url;
    },
    play: () => element.play(),
    pause: () => element.pause(),
    release() {
      element.pause();
      element.removeAttribute("src");
      element.load();
      if (url) URL.revokeObjectURL(url);
      url = null;
    },
    onEnded(listener) {
      element.addEventListener("ended", listener);
    },
  };
}
