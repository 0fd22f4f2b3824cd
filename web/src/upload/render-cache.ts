export const RENDER_CACHE_SIZE = 5;

/** Renders by key, at most `capacity`; a new key past that evicts the one added first. */
export class RenderCache<T> {
  private readonly entries = new Map<string, T>();
  private readonly capacity: number;

  constructor(capacity = RENDER_CACHE_SIZE) {
    this.capacity = capacity;
  }

  get(key: string): T | undefined {
    return this.entries.get(key);
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  /** Storing a key again keeps its place in the order of adding. */
  set(key: string, value: T): void {
    if (!this.entries.has(key) && this.entries.size >= this.capacity) {
      const first = this.entries.keys().next();
      if (!first.done) this.entries.delete(first.value);
    }
    this.entries.set(key, value);
  }

  clear(): void {
    this.entries.clear();
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }
}
