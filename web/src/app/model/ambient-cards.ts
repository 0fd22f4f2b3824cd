import type { AmbientSound } from "../../init-shared/ambient-catalog";
import type { AmbientState } from "../../init-shared/ambient-state";

export interface AmbientCard {
  key: string;
  title: string;
  /** The first is the primary sound, the others its variants. */
  sounds: AmbientSound[];
  hasVariants: boolean;
}

/** Group cards in the order of each group's first sound, then one card per ungrouped sound. */
export function buildAmbientCards(sounds: readonly AmbientSound[]): AmbientCard[] {
  const groups = new Map<string, AmbientSound[]>();
  const single: AmbientSound[] = [];
  for (const sound of sounds) {
    if (!sound.group) {
      single.push(sound);
      continue;
    }
    const members = groups.get(sound.group) ?? [];
    members.push(sound);
    groups.set(sound.group, members);
  }
  return [
    ...[...groups].map(([group, members]) => ({
      key: `group:${group}`,
      title: group.charAt(0).toUpperCase() + group.slice(1),
      sounds: members,
      hasVariants: members.length > 1,
    })),
    ...single.map((sound) => ({
      key: `sound:${sound.id}`,
      title: sound.name,
      sounds: [sound],
      hasVariants: false,
    })),
  ];
}

/** The card's first enabled sound, or null. */
export function activeSound(card: AmbientCard, state: AmbientState): AmbientSound | null {
  return (
    card.sounds.find((sound) => state.layers.some((l) => l.id === sound.id && l.enabled)) ?? null
  );
}

export function percent(volume: number): string {
  return `${Math.round(volume * 100)}%`;
}
