import {
  type ChainKey,
  type EffectUnits,
  LIVE_CHAIN,
  LIVE_TEXTURES,
  type TextureKey,
} from "../effects/registry";
import type { EffectUnit } from "../effects/unit";
import {
  type Link,
  type LinkRamp,
  linkId,
  livePath,
  type Port,
  pathLinks,
  planRouting,
} from "./chain-routing";

/** Each fade of a live switch: long enough to hide a jump, short enough to feel immediate. */
export const SWITCH_FADE_SECONDS = 0.025;

/** How often a switch that waits for its fades looks at the context's clock. */
const SETTLE_POLL_MS = 10;

export interface LiveChainPorts {
  /** Where the program arrives. */
  entry: AudioNode;
  /** Where the processed path ends. */
  exit: AudioNode;
  /** What textures join, on its way to the exit. */
  textures: AudioNode;
}

/**
 * Keeps only the enabled units in the processed path, in chain order, and textures joined only
 * while enabled; a unit out of the path is connected to nothing and parked, so none of it runs.
 * Every link goes through a gain of its own, which is what lets a live switch fade instead of
 * jump (and a link can only be dropped safely once its gain is at 0). One switch runs at a time:
 * a change made during one is taken up when it settles.
 */
export class LiveChain {
  private readonly links = new Map<string, { link: Link; gain: GainNode }>();
  private readonly joined = new Set<TextureKey>();
  private path: ChainKey[] = [];
  private settleAt: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private texturesLinked = false;
  private destroyed = false;

  constructor(
    private readonly context: BaseAudioContext,
    private readonly units: EffectUnits,
    private readonly ports: LiveChainPorts,
  ) {
    this.connectLinks(pathLinks(this.path), 1);
    for (const key of LIVE_CHAIN) {
      const unit: EffectUnit = units[key];
      unit.park?.();
    }
  }

  /** Follows the units' `enabled` flags. */
  update(): void {
    if (this.destroyed) return;
    this.updateTextures();
    // A switch whose fades are over settles now, not when the clock is next looked at.
    if (this.settleAt === null) this.switchPath();
    else if (this.context.currentTime >= this.settleAt) this.settle();
  }

  destroy(): void {
    this.destroyed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private switchPath(): void {
    const next = livePath((key) => this.units[key].enabled);
    if (next.join() === this.path.join()) return;
    const now = this.context.currentTime;
    // Before the first quantum or after the last nothing is heard, so nothing needs a fade.
    const fade = now > 0 && this.context.state !== "closed" ? SWITCH_FADE_SECONDS : 0;
    const plan = planRouting(this.path, next, fade);
    this.path = next;
    for (const ramp of plan.ramps) this.schedule(ramp, now);
    this.settleAt = now + plan.settleAfter;
    if (fade === 0) this.settle();
    else this.waitToSettle();
  }

  // A rising link is a new one; a falling one is there since the last switch.
  private schedule(ramp: LinkRamp, now: number): void {
    const gain =
      ramp.target === 1 ? this.connectLinks([ramp], 0)[0] : this.links.get(linkId(ramp))?.gain;
    if (!gain) return;
    if (ramp.end === 0) {
      gain.gain.value = ramp.target;
      return;
    }
    gain.gain.setValueAtTime(1 - ramp.target, now + ramp.start);
    gain.gain.linearRampToValueAtTime(ramp.target, now + ramp.end);
  }

  private waitToSettle(): void {
    const settleAt = this.settleAt;
    if (settleAt === null || this.destroyed) return;
    const left = settleAt - this.context.currentTime;
    if (left <= 0 || this.context.state === "closed") {
      this.settle();
      return;
    }
    this.timer = setTimeout(() => this.waitToSettle(), Math.max(SETTLE_POLL_MS, left * 1000));
  }

  /** Drops the links that faded out, clears the units that left, then takes up any new change. */
  private settle(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const kept = new Set(pathLinks(this.path).map(linkId));
    const left = new Set<Port>();
    for (const [id, { link, gain }] of this.links) {
      if (kept.has(id)) continue;
      this.output(link.from).disconnect(gain);
      gain.disconnect();
      this.links.delete(id);
      left.add(link.from).add(link.to);
    }
    for (const port of left) {
      if (port === "entry" || port === "exit" || this.path.includes(port)) continue;
      const unit: EffectUnit = this.units[port];
      unit.park?.();
    }
    this.settleAt = null;
    this.switchPath();
  }

  private connectLinks(links: readonly Link[], level: number): GainNode[] {
    return links.map((link) => {
      if (link.to !== "exit" && link.to !== "entry") {
        const unit: EffectUnit = this.units[link.to];
        unit.unpark?.();
      }
      const gain = new GainNode(this.context, { gain: level });
      gain.connect(this.input(link.to));
      this.output(link.from).connect(gain);
      this.links.set(linkId(link), { link, gain });
      return gain;
    });
  }

  // A texture's own gain switches it at once, so its link needs no fade.
  private updateTextures(): void {
    for (const key of LIVE_TEXTURES) {
      const output = this.units[key].output;
      const on = this.units[key].enabled;
      if (on === this.joined.has(key)) continue;
      if (on) {
        output.connect(this.ports.textures);
        this.joined.add(key);
      } else {
        output.disconnect(this.ports.textures);
        this.joined.delete(key);
      }
    }
    const linked = this.joined.size > 0;
    if (linked === this.texturesLinked) return;
    if (linked) this.ports.textures.connect(this.ports.exit);
    else this.ports.textures.disconnect(this.ports.exit);
    this.texturesLinked = linked;
  }

  private output(port: Port): AudioNode {
    return port === "entry" ? this.ports.entry : this.units[port as ChainKey].output;
  }

  private input(port: Port): AudioNode {
    return port === "exit" ? this.ports.exit : this.units[port as ChainKey].input;
  }
}
