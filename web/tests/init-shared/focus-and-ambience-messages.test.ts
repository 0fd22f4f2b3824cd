import { describe, expect, it } from "vitest";
import type { AmbientController } from "../../src/init-shared/ambient-controller";
import { registerFocusAndAmbienceMessages } from "../../src/init-shared/focus-and-ambience-messages";
import type { Message } from "../../src/init-shared/message-types";

function setUp() {
  const handlers = new Map<string, (m: Message) => unknown>();
  const calls: unknown[][] = [];
  const ambient = {
    setCatalog: (...args: unknown[]) => calls.push(["setCatalog", ...args]),
    applyState: (...args: unknown[]) => calls.push(["applyState", ...args]),
  } as unknown as AmbientController;
  const op =
    (name: string) =>
    async (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  const pomodoro = {
    start: op("start"),
    pause: op("pause"),
    resume: op("resume"),
    skip: op("skip"),
    cancel: op("cancel"),
  };
  registerFocusAndAmbienceMessages(
    (type, handle) => handlers.set(type, handle),
    () => ambient,
    async () => pomodoro,
  );
  const send = async (message: Message) => handlers.get(message.type)?.(message);
  return { send, calls };
}

describe("focus and ambience messages", () => {
  it("sets the Ambient controller's catalog, then applies the mix", async () => {
    const { send, calls } = setUp();
    const sounds = [{ id: "wind", name: "Wind", category: "nature", fileName: "wind.mp3" }];
    await send({
      type: "SET_AMBIENT",
      state: { masterVolume: 0.3, layers: [{ id: "wind", enabled: true, volume: 2 }] },
      baseUrl: "",
      sounds,
    });
    expect(calls).toEqual([
      ["setCatalog", "", sounds],
      ["applyState", { masterVolume: 0.3, layers: [{ id: "wind", enabled: true, volume: 1 }] }],
    ]);
    await expect(send({ type: "SET_AMBIENT", state: {}, baseUrl: 3, sounds })).rejects.toThrow(
      "SET_AMBIENT needs a baseUrl text and a sounds list.",
    );
  });

  it.each([
    [{ type: "START_POMODORO", config: { focusMinutes: 1 }, templateId: "custom" }, "start"],
    [{ type: "PAUSE_POMODORO" }, "pause"],
    [{ type: "RESUME_POMODORO" }, "resume"],
    [{ type: "SKIP_POMODORO_PHASE" }, "skip"],
    [{ type: "CANCEL_POMODORO" }, "cancel"],
  ])("maps %j to the focus timer's %s", async (message, operation) => {
    const { send, calls } = setUp();
    await send(message);
    expect(calls[0]?.[0]).toBe(operation);
    if (operation === "start") expect(calls[0]).toEqual(["start", { focusMinutes: 1 }, "custom"]);
  });
});
