export type ShortcutAction =
  "play-pause" | "next-station" | "prev-station" | "volume-up" | "volume-down" | "toggle-mute";

export interface ShortcutBinding {
  action: ShortcutAction;
  label: string;
  /** Modifier words "Ctrl", "Alt", "Shift" in that order, then the physical key code, joined by "+". */
  key: string;
}

export const DEFAULT_SHORTCUTS: readonly Readonly<ShortcutBinding>[] = [
  { action: "play-pause", label: "Play / Pause", key: "Space" },
  { action: "next-station", label: "Next station", key: "ArrowRight" },
  { action: "prev-station", label: "Previous station", key: "ArrowLeft" },
  { action: "volume-up", label: "Volume up", key: "ArrowUp" },
  { action: "volume-down", label: "Volume down", key: "ArrowDown" },
  { action: "toggle-mute", label: "Toggle mute", key: "KeyM" },
];

/** The fields of a keyboard event that key descriptions use. */
export interface KeyEventLike {
  code: string;
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "Meta"]);
const MODIFIER_CODE = /^(Control|Alt|Shift|Meta|OS)(Left|Right)?$/;

/** The event's key description, or "" when the key pressed is itself a modifier. */
export function eventToKey(event: KeyEventLike): string {
  if (MODIFIER_KEYS.has(event.key) || MODIFIER_CODE.test(event.code)) return "";
  const parts: string[] = [];
  // Command counts as Ctrl, so one binding serves both keyboards.
  if (event.ctrlKey || event.metaKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  parts.push(event.code);
  return parts.join("+");
}

export function matchesShortcut(event: KeyEventLike, key: string): boolean {
  const parts = key.split("+");
  const code = parts[parts.length - 1];
  if (!code || event.code !== code) return false;
  const modifiers = new Set(parts.slice(0, -1));
  return (
    modifiers.has("Ctrl") === (event.ctrlKey || event.metaKey) &&
    modifiers.has("Alt") === event.altKey &&
    modifiers.has("Shift") === event.shiftKey
  );
}

const ARROWS: Record<string, string> = {
  ArrowRight: "→",
  ArrowLeft: "←",
  ArrowUp: "↑",
  ArrowDown: "↓",
};

function formatPart(part: string): string {
  const arrow = ARROWS[part];
  if (arrow) return arrow;
  const letter = /^Key([A-Za-z])$/.exec(part);
  if (letter) return letter[1] as string;
  const digit = /^Digit([0-9])$/.exec(part);
  if (digit) return digit[1] as string;
  return part;
}

export function formatKeyForDisplay(key: string): string {
  return key.split("+").map(formatPart).join(" + ");
}
