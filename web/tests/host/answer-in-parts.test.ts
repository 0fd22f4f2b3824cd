import { describe, expect, it } from "vitest";
import { askingForParts, fetchAnswerParts } from "../../src/host/answer-in-parts";

const counting = (size: number) => Uint8Array.from({ length: size }, (_, i) => i % 251);

/** A host holding `whole` as parts of `partBytes`, recording what was asked. */
function holding(whole: Uint8Array, partBytes: number, shortPart?: number) {
  const asked: string[] = [];
  const get = async (route: string) => {
    asked.push(route);
    const index = Number(new URLSearchParams(route.split("?")[1]).get("index"));
    const end = index === shortPart ? (index + 1) * partBytes - 1 : (index + 1) * partBytes;
    return whole.slice(index * partBytes, end).buffer;
  };
  return { asked, get };
}

describe("a large answer in parts", () => {
  it("is put back together from every part, fetched once each", async () => {
    const whole = counting(10_000);
    const host = holding(whole, 1024);
    const note = { answer: "answer 1", bytes: whole.length, parts: 10, partBytes: 1024 };
    const joined = new Uint8Array(await fetchAnswerParts(host.get, note));
    expect(joined.length).toBe(whole.length);
    expect(joined.every((x, i) => x === whole[i])).toBe(true);
    expect([...host.asked].sort()).toEqual(
      Array.from({ length: 10 }, (_, i) => `answer-part?answer=answer%201&index=${i}`).sort(),
    );
  });

  it("rejects when a part comes back short", async () => {
    const host = holding(counting(4096), 1024, 2);
    const note = { answer: "a", bytes: 4096, parts: 4, partBytes: 1024 };
    await expect(fetchAnswerParts(host.get, note)).rejects.toThrow(
      "The host's answer came back incomplete",
    );
  });

  it.each([
    ["cover/stretch?rate=44100", "cover/stretch?rate=44100&answerParts=1"],
    ["echo", "echo?answerParts=1"],
  ])("asks %s for parts as %s", (route, asked) => {
    expect(askingForParts(route)).toBe(asked);
  });
});
