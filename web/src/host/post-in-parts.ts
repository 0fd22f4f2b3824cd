/** Bodies from this size go to the host in parts of PART_BYTES. */
export const PART_BYTES = 1 << 20;
export const PARTS_FROM = 4 * PART_BYTES;
/** Parts in flight at once. */
const PARALLEL_PARTS = 4;

/** One POST to a host route; rejects with the host's text. */
export type PostBody = (route: string, body: Uint8Array<ArrayBuffer>) => Promise<ArrayBuffer>;

let lastUpload = 0;

/**
 * POSTs `body` to `route`: as it is when small; else in parts of a megabyte posted side by side,
 * then the route's request naming them instead of a body. WebKitGTK hands a body of tens of
 * megabytes to the host several times faster that way than in one piece.
 */
export async function postInParts(
  post: PostBody,
  route: string,
  body: Uint8Array<ArrayBuffer>,
): Promise<ArrayBuffer> {
  if (body.byteLength < PARTS_FROM) return post(route, body);
  const upload = `up-${Date.now().toString(36)}-${++lastUpload}`;
  const count = Math.ceil(body.byteLength / PART_BYTES);
  let next = 0;
  const sendParts = async () => {
    while (next < count) {
      const index = next++;
      const part = body.subarray(index * PART_BYTES, (index + 1) * PART_BYTES);
      await post(`upload-part?upload=${upload}&index=${index}`, part);
    }
  };
  await Promise.all(Array.from({ length: Math.min(PARALLEL_PARTS, count) }, sendParts));
  const joiner = route.includes("?") ? "&" : "?";
  return post(`${route}${joiner}upload=${upload}&parts=${count}`, new Uint8Array(0));
}
