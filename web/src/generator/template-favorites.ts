import { defineItem } from "../storage";

// Defined on use, not at load, so this module may be imported before storage is installed.
const favoritesItem = () => defineItem<unknown>("local:genFavoriteIds", { fallback: [] });

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];

export async function getTemplateFavorites(): Promise<string[]> {
  return texts(await favoritesItem().getValue());
}

/** Removes a present id or appends a new one; returns the new list. */
export async function toggleTemplateFavorite(id: string): Promise<string[]> {
  const current = await getTemplateFavorites();
  const next = current.includes(id) ? current.filter((f) => f !== id) : [...current, id];
  await favoritesItem().setValue(next);
  return next;
}

export function watchTemplateFavorites(listener: (ids: string[]) => void): () => void {
  return favoritesItem().watch((value) => listener(texts(value)));
}
