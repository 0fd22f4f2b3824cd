/**
 * Failures the user need not see still leave a trace: "<tag> <what> failed:" with the error.
 * Give a fallback to go on with that value, as after a storage read that could not be made.
 */
export function logFailure(tag: string, what: string): (error: unknown) => void;
export function logFailure<T>(tag: string, what: string, fallback: T): (error: unknown) => T;
export function logFailure<T>(tag: string, what: string, fallback?: T) {
  return (error: unknown): T | undefined => {
    console.error(`${tag} ${what} failed:`, error);
    return fallback;
  };
}

/** Runs a step whose failure, thrown or rejected, must not keep the steps after it from running. */
export async function runLogged(tag: string, what: string, step: () => unknown): Promise<void> {
  try {
    await step();
  } catch (error) {
    logFailure(tag, what)(error);
  }
}
