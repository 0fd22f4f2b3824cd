import { defineItem } from "../storage";
import type { CoverStyle, ExportFormat, UploadMode } from "./upload-types";

export const DRAFT_DATABASE = "hushwave-upload-session";
const STORE = "sessions";
const DRAFT_ID = "draft";

export interface DraftMeta {
  name: string;
  type: string;
  lastModified: number;
  exportFormat: ExportFormat;
  mode: UploadMode;
  coverStyle: CoverStyle;
  size: number;
  /** Milliseconds since the epoch. */
  updatedAt: number;
}

let metaItem: ReturnType<typeof defineItem<DraftMeta | null>> | null = null;
const meta = () => {
  metaItem ??= defineItem<DraftMeta | null>("local:uploadSessionMeta", { fallback: null });
  return metaItem;
};

const promised = <T>(request: IDBRequest<T>): Promise<T> =>
  new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("IndexedDB request failed"));
  });

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  const request = factory.open(DRAFT_DATABASE, 1);
  request.onupgradeneeded = () => {
    if (!request.result.objectStoreNames.contains(STORE)) {
      request.result.createObjectStore(STORE, { keyPath: "id" });
    }
  };
  return promised(request);
}

async function withStore<T>(
  mode: IDBTransactionMode,
  act: (store: IDBObjectStore) => IDBRequest<T>,
  factory: IDBFactory,
): Promise<T> {
  const db = await openDatabase(factory);
  try {
    const transaction = db.transaction(STORE, mode);
    const done = new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error ?? new Error("IndexedDB write failed"));
      transaction.onabort = () => reject(transaction.error ?? new Error("IndexedDB write aborted"));
    });
    const result = await promised(act(transaction.objectStore(STORE)));
    await done;
    return result;
  } finally {
    db.close();
  }
}

export interface Draft {
  meta: DraftMeta;
  file: File;
}

/** The file's contents in the database and its description beside them. */
export async function saveDraft(
  file: Blob,
  description: DraftMeta,
  factory: IDBFactory = indexedDB,
): Promise<void> {
  await withStore("readwrite", (store) => store.put({ id: DRAFT_ID, blob: file }), factory);
  await meta().setValue(description);
}

/** Only the description changed (format, mode, style): the stored contents stay. */
export async function saveDraftMeta(description: DraftMeta): Promise<void> {
  await meta().setValue(description);
}

/** The stored draft, or null when there is none. Rejects when one exists but cannot be read. */
export async function loadDraft(factory: IDBFactory = indexedDB): Promise<Draft | null> {
  const description = await meta().getValue();
  if (!description) return null;
  const record = await withStore<{ blob?: unknown } | undefined>(
    "readonly",
    (store) => store.get(DRAFT_ID) as IDBRequest<{ blob?: unknown } | undefined>,
    factory,
  );
  if (!record || !(record.blob instanceof Blob)) throw new Error("The draft has no file");
  const file = new File([record.blob], description.name, {
    type: description.type,
    lastModified: description.lastModified,
  });
  return { meta: description, file };
}

export async function deleteDraft(factory: IDBFactory = indexedDB): Promise<void> {
  await meta().removeValue();
  await withStore("readwrite", (store) => store.delete(DRAFT_ID), factory);
}
