import { logFailure } from "../log/log-failure";

/** The part of the Web Storage interface the items need; localStorage in the app. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface StorageItem<T> {
  getValue(): Promise<T>;
  setValue(value: T): Promise<void>;
  removeValue(): Promise<void>;
  /** The callback gets the new value, or null after a removal. Returns the unwatch function. */
  watch(callback: (value: T | null) => void): () => void;
}

export interface ItemOptions<T> {
  fallback: T;
}

export interface StorageImplementation {
  defineItem<T>(key: string, options: ItemOptions<T>): StorageItem<T>;
}

const NAMESPACE = "hushwave:";

/** "sync:x" and "local:x" are one stored value, "hushwave:x"; other keys are stored as given. */
export function storedKey(key: string): string {
  if (key.startsWith("sync:")) return NAMESPACE + key.slice("sync:".length);
  if (key.startsWith("local:")) return NAMESPACE + key.slice("local:".length);
  return key;
}

function copyOf<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** Storage items over a key-value store, with in-process watchers per stored key. */
export function createStorage(store: KeyValueStore): StorageImplementation {
  const watchers = new Map<string, Set<(value: unknown) => void>>();

  function notify(key: string, value: unknown): void {
    const set = watchers.get(key);
    if (!set) return;
    for (const callback of [...set]) {
      try {
        callback(value);
      } catch (error) {
        console.error(`Storage watcher error for key "${key}":`, error);
      }
    }
  }

  function defineItem<T>(logicalKey: string, options: ItemOptions<T>): StorageItem<T> {
    const key = storedKey(logicalKey);
    return {
      async getValue() {
        const text = store.getItem(key);
        if (text === null) return copyOf(options.fallback);
        try {
          return JSON.parse(text) as T;
        } catch (error) {
          // The bad text stays until the next write; the owner goes on with its fallback.
          logFailure("[storage]", `reading "${key}"`)(error);
          return copyOf(options.fallback);
        }
      },
      async setValue(value) {
        // A refused write throws here: nothing stored, no watcher called.
        store.setItem(key, JSON.stringify(value === undefined ? null : value));
        notify(key, copyOf(value ?? null));
      },
      async removeValue() {
        store.removeItem(key);
        notify(key, null);
      },
      watch(callback) {
        let set = watchers.get(key);
        if (!set) {
          set = new Set();
          watchers.set(key, set);
        }
        const entry = callback as (value: unknown) => void;
        set.add(entry);
        return () => {
          const current = watchers.get(key);
          if (!current) return;
          current.delete(entry);
          if (current.size === 0) watchers.delete(key);
        };
      },
    };
  }

  return { defineItem };
}

/** In-memory store for tests and for pages without localStorage. */
export class MemoryStore implements KeyValueStore {
  readonly data = new Map<string, string>();
  getItem(key: string): string | null {
    return this.data.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.data.set(key, value);
  }
  removeItem(key: string): void {
    this.data.delete(key);
  }
}
