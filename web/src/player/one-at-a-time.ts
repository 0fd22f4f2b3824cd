/**
 * Runs operations one after the other in call order, so a start, a stop and a device change never
 * interleave at their awaits: the one called last acts last. A failure does not hold up the next.
 */
export function createOneAtATime() {
  let tail: Promise<unknown> = Promise.resolve();
  return function run<T>(operation: () => Promise<T>): Promise<T> {
    const result = tail.then(operation);
    tail = result.catch(() => {});
    return result;
  };
}

export type OneAtATime = ReturnType<typeof createOneAtATime>;
