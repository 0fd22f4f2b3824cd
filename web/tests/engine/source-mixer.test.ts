import { describe, expect, it } from "vitest";
import {
  type MixerNode,
  type SourceHandle,
  type SourceKind,
  SourceMixer,
} from "../../src/engine/source-mixer";

/** Keeps its links the way an AudioNode does, throwing on a link it does not have. */
class FakeNode implements MixerNode {
  readonly links = new Set<FakeNode>();
  constructor(readonly name: string) {}
  connect(target: FakeNode): void {
    this.links.add(target);
  }
  disconnect(target?: FakeNode): void {
    if (!target) {
      this.links.clear();
      return;
    }
    if (!this.links.delete(target)) throw new Error(`${this.name} is not linked to ${target.name}`);
  }
}

const dry = new FakeNode("dry");
const chain = new FakeNode("chain");
const speakers = new FakeNode("speakers");

const ROUTES: Record<string, string> = { "chain,dry": "program", speakers: "beside", "": "-" };

function setUp() {
  const mixer = new SourceMixer<FakeNode>({ program: [dry, chain], beside: [speakers] });
  const handles = new Map<string, SourceHandle<FakeNode>>();
  const nodes = new Map<string, FakeNode>();
  /** Where each named source is heard: "program", "beside", "-" (nowhere), else its links. */
  const heard = () =>
    Object.fromEntries(
      [...nodes].map(([name, node]) => {
        const links = [...node.links]
          .map((n) => n.name)
          .sort()
          .join();
        return [name, ROUTES[links] ?? links];
      }),
    );
  return { mixer, handles, nodes, heard };
}

type Step =
  | ["attach", string, SourceKind, { owned?: boolean; active?: boolean }?]
  | ["active", string, boolean]
  | ["detach", string];

function run(steps: Step[]) {
  const world = setUp();
  for (const step of steps) {
    if (step[0] === "attach") {
      const [, name, kind, options] = step;
      const node = new FakeNode(name);
      world.nodes.set(name, node);
      world.handles.set(name, world.mixer.attach(kind, node, { owned: false, ...options }));
    } else if (step[0] === "active") world.handles.get(step[1])?.setActive(step[2]);
    else world.handles.get(step[1])?.detach();
  }
  return world;
}

describe("source mixer", () => {
  // [case, steps, where each source is heard afterwards]
  const CASES: [string, Step[], Record<string, string>][] = [
    ["radio alone feeds both paths", [["attach", "radio", "radio"]], { radio: "program" }],
    [
      "capture replaces the radio",
      [
        ["attach", "radio", "radio"],
        ["attach", "cap", "capture"],
      ],
      { radio: "-", cap: "program" },
    ],
    [
      "the generator replaces the radio and a capture",
      [
        ["attach", "radio", "radio"],
        ["attach", "cap", "capture"],
        ["attach", "gen", "generator"],
      ],
      { radio: "-", cap: "-", gen: "program" },
    ],
    [
      "the radio returns when its replacement detaches",
      [
        ["attach", "radio", "radio"],
        ["attach", "gen", "generator"],
        ["detach", "gen"],
      ],
      { radio: "program", gen: "-" },
    ],
    [
      "the radio returns when its replacement goes inactive",
      [
        ["attach", "radio", "radio"],
        ["attach", "cap", "capture"],
        ["active", "cap", false],
      ],
      { radio: "program", cap: "-" },
    ],
    [
      "a replaced capture stays silent when the generator leaves",
      [
        ["attach", "radio", "radio"],
        ["attach", "cap", "capture"],
        ["attach", "gen", "generator"],
        ["detach", "gen"],
      ],
      { radio: "program", cap: "-", gen: "-" },
    ],
    [
      "reactivating the capture replaces the generator again",
      [
        ["attach", "cap", "capture"],
        ["attach", "gen", "generator"],
        ["active", "cap", true],
      ],
      { cap: "program", gen: "-" },
    ],
    [
      "activating the radio does not displace a capture",
      [
        ["attach", "cap", "capture"],
        ["attach", "radio", "radio"],
        ["active", "radio", true],
      ],
      { cap: "program", radio: "-" },
    ],
    [
      "an inactive radio stays silent when the capture leaves",
      [
        ["attach", "radio", "radio"],
        ["active", "radio", false],
        ["attach", "cap", "capture"],
        ["detach", "cap"],
      ],
      { radio: "-", cap: "-" },
    ],
    [
      "ambience layers sound beside the program and each other",
      [
        ["attach", "radio", "radio"],
        ["attach", "rain", "ambience"],
        ["attach", "gen", "generator"],
        ["attach", "fire", "ambience"],
      ],
      { radio: "-", rain: "beside", gen: "program", fire: "beside" },
    ],
    [
      "a second capture replaces the first",
      [
        ["attach", "a", "capture"],
        ["attach", "b", "capture"],
        ["active", "a", true],
      ],
      { a: "-", b: "program" },
    ],
    [
      "attached inactive, a source waits silent",
      [
        ["attach", "radio", "radio"],
        ["attach", "cap", "capture", { active: false }],
        ["attach", "rain", "ambience", { active: false }],
      ],
      { radio: "program", cap: "-", rain: "-" },
    ],
    [
      "detaching one ambience layer leaves the other",
      [
        ["attach", "rain", "ambience"],
        ["attach", "fire", "ambience"],
        ["detach", "rain"],
        ["detach", "rain"],
      ],
      { rain: "-", fire: "beside" },
    ],
  ];

  it.each(CASES)("%s", (_name, steps, expected) => {
    expect(run(steps).heard()).toEqual(expected);
  });

  it("reports each handle's wish and whether it is heard", () => {
    const { handles, mixer } = run([
      ["attach", "radio", "radio"],
      ["attach", "cap", "capture"],
      ["attach", "gen", "generator"],
      ["attach", "gen2", "generator"],
    ]);
    const report = (name: string) => {
      const h = handles.get(name)!;
      return [h.active, h.audible, h.attached];
    };
    expect([report("radio"), report("cap"), report("gen"), report("gen2")]).toEqual([
      [true, false, true],
      [false, false, true],
      [true, false, false],
      [true, true, true],
    ]);
    expect(mixer.sources("generator")).toEqual([handles.get("gen2")]);
  });

  it.each([
    ["a caller's node keeps its own links", false, ["elsewhere"]],
    ["an owned node is disconnected entirely", true, []],
  ] as const)("on detach, %s", (_name, owned, left) => {
    const { mixer } = setUp();
    const node = new FakeNode("cap");
    node.connect(new FakeNode("elsewhere"));
    const handle = mixer.attach("capture", node, { owned });
    handle.detach();
    expect([...node.links].map((n) => n.name)).toEqual(left);
  });

  it("detaches a caller's node its owner already disconnected", () => {
    const { mixer } = setUp();
    const radio = new FakeNode("radio");
    const node = new FakeNode("cap");
    mixer.attach("radio", radio, { owned: true });
    const handle = mixer.attach("capture", node, { owned: false });
    node.disconnect();
    expect(() => handle.detach()).not.toThrow();
    expect([...radio.links].map((n) => n.name).sort()).toEqual(["chain", "dry"]);
  });

  it("a detached or replaced handle no longer acts", () => {
    const { mixer } = setUp();
    const first = mixer.attach("capture", new FakeNode("a"), { owned: false });
    const second = mixer.attach("capture", new FakeNode("b"), { owned: false });
    first.setActive(true);
    first.detach();
    expect(second.audible).toBe(true);
    second.detach();
    second.setActive(true);
    expect([second.audible, [...second.node.links].length]).toEqual([false, 0]);
  });

  it("detachAll silences every source", () => {
    const { mixer } = setUp();
    const nodes = ["radio", "rain"].map((name) => new FakeNode(name));
    mixer.attach("radio", nodes[0]!, { owned: true });
    mixer.attach("ambience", nodes[1]!, { owned: false });
    mixer.detachAll();
    expect(nodes.map((n) => n.links.size)).toEqual([0, 0]);
    expect(mixer.sources("radio")).toEqual([]);
  });
});
