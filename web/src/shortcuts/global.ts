import { defineItem } from "../storage";

export type GlobalAction =
  | "play-pause"
  | "next-station"
  | "prev-station"
  | "volume-up"
  | "volume-down"
  | "toggle-mute"
  | "show-hide";

export interface GlobalBinding {
  action: GlobalAction;
  label: string;
  /** An accelerator text of the host's global-shortcut plug-in. */
  accelerator: string;
  enabled: boolean;
}

export const DEFAULT_GLOBAL_SHORTCUTS: readonly Readonly<GlobalBinding>[] = [
  {
    action: "play-pause",
    label: "Play/Pause",
    accelerator: "CommandOrControl+Shift+Space",
    enabled: true,
  },
  { action: "next-station", label: "Next", accelerator: "CommandOrControl+Shift+]", enabled: true },
  { action: "prev-station", label: "Prev", accelerator: "CommandOrControl+Shift+[", enabled: true },
  { action: "volume-up", label: "Vol Up", accelerator: "CommandOrControl+Shift+=", enabled: true },
  {
    action: "volume-down",
    label: "Vol Down",
    accelerator: "CommandOrControl+Shift+-",
    enabled: true,
  },
  { action: "toggle-mute", label: "Mute", accelerator: "CommandOrControl+Shift+M", enabled: true },
  {
    action: "show-hide",
    label: "Show/Hide",
    accelerator: "CommandOrControl+Shift+L",
    enabled: true,
  },
];

/** The defaults in their order, each taking a stored record's accelerator and switch for its action. */
export function effectiveGlobalShortcuts(stored: unknown): GlobalBinding[] {
  const overrides = new Map<string, { accelerator: string; enabled: boolean }>();
  if (Array.isArray(stored)) {
    for (const entry of stored) {
      if (typeof entry !== "object" || entry === null) continue;
      const { action, accelerator, enabled } = entry as Record<string, unknown>;
      if (
        typeof action === "string" &&
        typeof accelerator === "string" &&
        typeof enabled === "boolean"
      )
        overrides.set(action, { accelerator, enabled });
    }
  }
  return DEFAULT_GLOBAL_SHORTCUTS.map((binding) => ({
    ...binding,
    ...(overrides.get(binding.action) ?? {}),
  }));
}

// Defined on use, so this module may load before storage is installed.
const item = () => defineItem<unknown>("local:globalShortcuts", { fallback: null });

export async function loadGlobalShortcuts(): Promise<GlobalBinding[]> {
  return effectiveGlobalShortcuts(await item().getValue());
}

/** The host's global-shortcut operations as this module uses them. */
export interface GlobalShortcutHost {
  isRegistered(accelerator: string): Promise<boolean>;
  register(accelerator: string): Promise<void>;
  unregister(accelerator: string): Promise<void>;
  onPressed(handler: (accelerator: string) => void): () => void;
}

export interface GlobalRegistration {
  /** The host's reason when the desktop offers no global shortcuts at all, else null. */
  unavailable: string | null;
  dispose(): void;
}

/**
 * Registers every enabled binding but show-hide, which is the host's own panel shortcut. Each
 * press runs its action once; a failed registration is logged and the others still register.
 */
export async function registerGlobalShortcuts(
  bindings: readonly GlobalBinding[],
  host: GlobalShortcutHost,
  run: (action: GlobalAction) => void,
  unavailableText: string,
): Promise<GlobalRegistration> {
  const own = bindings.filter((b) => b.action !== "show-hide");
  for (const binding of own) {
    // The query may be refused; then nothing is unregistered.
    try {
      if (await host.isRegistered(binding.accelerator)) await host.unregister(binding.accelerator);
    } catch {
      // ignored, as a refused query is
    }
  }
  const actions = new Map<string, GlobalAction>();
  let unavailable: string | null = null;
  for (const binding of own) {
    if (!binding.enabled || !binding.accelerator) continue;
    try {
      await host.register(binding.accelerator);
      actions.set(binding.accelerator, binding.action);
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error);
      if (text.startsWith(unavailableText)) unavailable = text;
      console.error(
        `Failed to register global shortcut "${binding.accelerator}" for ${binding.action}:`,
        error,
      );
    }
  }
  const dispose = host.onPressed((accelerator) => {
    const action = actions.get(accelerator);
    if (action) run(action);
  });
  return { unavailable, dispose };
}
