export interface ManifestOverride {
  id: string;
  disabled?: boolean;
}

/** Applies a manifest's overrides in place: a disabled one removes its entry, an unknown id is ignored. */
export function applyOverrides<T, O extends ManifestOverride>(
  byId: Map<string, T>,
  overrides: readonly O[],
  amend: (current: T, override: O) => T,
): void {
  for (const override of overrides) {
    const current = byId.get(override.id);
    if (!current) continue;
    if (override.disabled) {
      byId.delete(override.id);
      continue;
    }
    byId.set(override.id, amend(current, override));
  }
}
