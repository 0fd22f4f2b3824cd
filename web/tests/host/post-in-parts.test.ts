import { describe, expect, it } from "vitest";
import { PART_BYTES, PARTS_FROM, type PostBody, postInParts } from "../../src/host/post-in-parts";

function recorder(refuse?: (route: string) => string | null) {
  const posts: { route: string; body: Uint8Array }[] = [];
  const post: PostBody = async (route, body) => {
    posts.push({ route, body: body.slice() });
    const refusal = refuse?.(route);
    if (refusal) throw new Error(refusal);
    return new Uint8Array([posts.length]).buffer;
  };
  return { posts, post };
}

const counting = (size: number) => Uint8Array.from({ length: size }, (_, i) => i % 251);
// Element by element in a loop: the matchers' deep equality takes seconds over megabytes.
const same = (a: Uint8Array | undefined, b: Uint8Array) =>
  a?.length === b.length && a.every((x, i) => x === b[i]);

describe("posting a body in parts", () => {
  it.each([
    ["a small body goes as it is", PARTS_FROM - 1, "cover/mp3?rate=44100", 1],
    ["from four megabytes it goes in parts", PARTS_FROM, "cover/mp3?rate=44100", 4],
    ["a last part may be short", PARTS_FROM + 10, "echo", 5],
  ])("%s", async (_name, size, route, parts) => {
    const { posts, post } = recorder();
    const body = counting(size);
    await postInParts(post, route, body);
    expect(posts).toHaveLength(parts === 1 ? 1 : parts + 1);
    const last = posts.at(-1);
    if (parts === 1) {
      expect(last?.route).toBe(route);
      expect(same(last?.body, body)).toBe(true);
      return;
    }
    const sent = posts.slice(0, -1);
    const upload = new URLSearchParams(sent[0]?.route.split("?")[1]).get("upload");
    for (const part of sent) {
      const query = new URLSearchParams(part.route.split("?")[1]);
      expect(part.route.startsWith("upload-part?")).toBe(true);
      expect(query.get("upload")).toBe(upload);
      expect(part.body.length).toBeLessThanOrEqual(PART_BYTES);
    }
    const byIndex = [...sent].sort(
      (a, b) =>
        Number(new URLSearchParams(a.route.split("?")[1]).get("index")) -
        Number(new URLSearchParams(b.route.split("?")[1]).get("index")),
    );
    const joined = new Uint8Array(size);
    let offset = 0;
    for (const part of byIndex) {
      joined.set(part.body, offset);
      offset += part.body.length;
    }
    expect(offset).toBe(size);
    expect(same(joined, body)).toBe(true);
    const joiner = route.includes("?") ? "&" : "?";
    expect(last?.route).toBe(`${route}${joiner}upload=${upload}&parts=${parts}`);
    expect(last?.body.length).toBe(0);
  });

  it("answers with the route's answer, and a refused part stops the upload", async () => {
    const { posts, post } = recorder();
    const answer = await postInParts(post, "r", counting(PARTS_FROM));
    expect([...new Uint8Array(answer)]).toEqual([posts.length]);

    const refusing = recorder((route) =>
      route.includes("index=2") ? "The upload is larger than the host takes." : null,
    );
    await expect(postInParts(refusing.post, "r", counting(PARTS_FROM))).rejects.toThrow(
      "The upload is larger than the host takes.",
    );
    expect(refusing.posts.some((p) => p.route.startsWith("r?"))).toBe(false);
  });
});
