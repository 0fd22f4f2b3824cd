import { initialPlayerState, type PlayerState } from "./player-state";

export type PlayerListener = (state: PlayerState) => void;

/** The one PlayerState record; the player's modules change it only through `patch`. */
export interface PlayerStore {
  /** A shallow copy: holders never see later changes. */
  getState(): PlayerState;
  /** Merges the fields, then tells every listener in the order they subscribed. */
  patch(fields?: Partial<PlayerState>): void;
  /** The listener is not called at once; the result unsubscribes it. */
  subscribe(listener: PlayerListener): () => void;
}

export function createPlayerStore(initial: PlayerState = initialPlayerState()): PlayerStore {
  const state: PlayerState = { ...initial };
  const listeners = new Set<PlayerListener>();
  return {
    getState: () => ({ ...state }),
    patch(fields = {}) {
      Object.assign(state, fields);
      for (const listener of [...listeners]) {
        try {
          listener({ ...state });
        } catch (error) {
          // One broken view must not deafen the others.
          console.error("Player state listener error:", error);
        }
      }
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
