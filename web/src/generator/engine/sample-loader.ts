import { sampleUrl } from "../sample-library";

export type FetchBytes = (url: string) => Promise<ArrayBuffer>;

/** fetch() reaches hushwave:// addresses in the host, where media elements cannot. */
export const fetchBytes: FetchBytes = async (url) => {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
  return response.arrayBuffer();
};

/** Loads and decodes library paths under one base; each path once while it keeps loading well. */
export class SampleLoader {
  private readonly cache = new Map<string, Promise<AudioBuffer>>();

  constructor(
    private readonly context: BaseAudioContext,
    private readonly base: string,
    private readonly fetchFile: FetchBytes = fetchBytes,
  ) {}

  get sampleBase(): string {
    return this.base;
  }

  url(path: string): string {
    return sampleUrl(this.base, path);
  }

  load(path: string): Promise<AudioBuffer> {
    const known = this.cache.get(path);
    if (known) return known;
    const loading = this.fetchFile(this.url(path)).then((bytes) =>
      this.context.decodeAudioData(bytes),
    );
    this.cache.set(path, loading);
    // A failure is tried afresh next time.
    loading.catch(() => this.cache.delete(path));
    return loading;
  }

  /** Every entry or a rejection: a sampled instrument is played whole or not at all. */
  async loadAll<K extends string>(entries: readonly { key: K; path: string }[]) {
    const buffers = await Promise.all(entries.map((entry) => this.load(entry.path)));
    return entries.map((entry, index) => ({
      key: entry.key,
      buffer: buffers[index] as AudioBuffer,
    }));
  }
}
