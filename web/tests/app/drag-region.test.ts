import { describe, expect, it } from "vitest";
import { dragRegionPress } from "../../src/app/views/drag-region";

class Pointer extends Event {
  constructor(
    type: string,
    readonly screenX: number,
    readonly screenY: number,
    readonly buttons = 1,
  ) {
    super(type);
  }
}

function press(options: { button?: number; onControl?: boolean } = {}) {
  const target = new EventTarget();
  let drags = 0;
  const pressed = {
    button: options.button ?? 0,
    screenX: 100,
    screenY: 100,
    target: {
      closest: (selector: string) => (options.onControl && selector.includes("button") ? {} : null),
    },
  } as unknown as PointerEvent;
  dragRegionPress(
    pressed,
    async () => {
      drags++;
    },
    target,
  );
  return {
    move: (x: number, y: number, buttons = 1) =>
      target.dispatchEvent(new Pointer("pointermove", x, y, buttons)),
    release: () => target.dispatchEvent(new Pointer("pointerup", 0, 0, 0)),
    drags: () => drags,
  };
}

describe("drag region", () => {
  it("hands the window over once the pressed pointer moves on, and only once", () => {
    const p = press();
    p.move(102, 101);
    expect(p.drags()).toBe(0);
    p.move(110, 100);
    p.move(130, 100);
    expect(p.drags()).toBe(1);
  });

  it.each([
    [
      "a plain click",
      (p: ReturnType<typeof press>) => {
        p.release();
        p.move(150, 150);
      },
    ],
    [
      "a move without the button",
      (p: ReturnType<typeof press>) => {
        p.move(101, 100, 0);
        p.move(150, 150);
      },
    ],
  ])("%s moves nothing", (_, act) => {
    const p = press();
    act(p);
    expect(p.drags()).toBe(0);
  });

  it.each([
    ["a press on a control", { onControl: true }],
    ["the secondary button", { button: 2 }],
  ])("%s starts no drag", (_, options) => {
    const p = press(options);
    p.move(150, 150);
    expect(p.drags()).toBe(0);
  });
});
