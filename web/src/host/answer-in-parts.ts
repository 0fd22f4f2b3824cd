/** What a host route answers instead of a large answer, which then comes in parts. */
export const ANSWER_PARTS_TYPE = "application/vnd.hushwave.answer-parts+json";
/** Parts in flight at once. */
const PARALLEL_PARTS = 4;

export interface AnswerNote {
  answer: string;
  bytes: number;
  parts: number;
  partBytes: number;
}

/** One GET of a host route; rejects with the host's text. */
export type GetRoute = (route: string) => Promise<ArrayBuffer>;

/** `route` asking the host for a large answer in parts. */
export function askingForParts(route: string): string {
  return `${route}${route.includes("?") ? "&" : "?"}answerParts=1`;
}

/**
 * The whole answer a note stands for, its parts fetched side by side: WebKitGTK passes a large
 * answer of our scheme to the page in small pieces, and several at once go faster.
 */
export async function fetchAnswerParts(get: GetRoute, note: AnswerNote): Promise<ArrayBuffer> {
  const whole = new Uint8Array(note.bytes);
  let next = 0;
  const fetchParts = async () => {
    while (next < note.parts) {
      const index = next++;
      const from = index * note.partBytes;
      const name = encodeURIComponent(note.answer);
      const part = new Uint8Array(await get(`answer-part?answer=${name}&index=${index}`));
      if (part.byteLength !== Math.min(note.partBytes, note.bytes - from))
        throw new Error("The host's answer came back incomplete");
      whole.set(part, from);
    }
  };
  await Promise.all(Array.from({ length: Math.min(PARALLEL_PARTS, note.parts) }, fetchParts));
  return whole.buffer;
}
