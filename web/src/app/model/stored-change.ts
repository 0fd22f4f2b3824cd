import { logFailure } from "../../log/log-failure";

/** A value a view shows, kept in storage. */
export interface Shown<T> {
  get(): T;
  set(value: T): void;
}

/**
 * Shows a change at once, then stores it. A refused write is logged and the view goes back to the
 * value before (unless it moved on meanwhile), so it never shows as kept what is not stored.
 */
export async function showAndStore<T>(
  shown: Shown<T>,
  next: T,
  store: (value: T) => Promise<void>,
  tag: string,
  what: string,
): Promise<void> {
  const before = shown.get();
  shown.set(next);
  try {
    await store(next);
  } catch (error) {
    logFailure(tag, what)(error);
    if (shown.get() === next) shown.set(before);
  }
}

/** A signal as a `Shown` value. */
export const shownSignal = <T>(signal: { value: T }): Shown<T> => ({
  get: () => signal.value,
  set: (value) => {
    signal.value = value;
  },
});
