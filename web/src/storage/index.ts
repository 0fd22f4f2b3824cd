import type { ItemOptions, StorageImplementation, StorageItem } from "./storage-item";

export type {
  ItemOptions,
  KeyValueStore,
  StorageImplementation,
  StorageItem,
} from "./storage-item";
export { createStorage, MemoryStore, storedKey } from "./storage-item";

export const STORAGE_NOT_INITIALIZED =
  "Storage not initialized. Call initStorage() before using shared modules.";

let installed: StorageImplementation | null = null;

/** Installs the storage implementation for the whole front end; must precede loading any module that defines items. */
export function initStorage(implementation: StorageImplementation): void {
  installed = implementation;
}

export function isStorageInitialized(): boolean {
  return installed !== null;
}

export function defineItem<T>(key: string, options: ItemOptions<T>): StorageItem<T> {
  if (!installed) throw new Error(STORAGE_NOT_INITIALIZED);
  return installed.defineItem(key, options);
}

/** Test hook: forget the installed implementation. */
export function resetStorageForTests(): void {
  installed = null;
}
