export type SourceKind = "radio" | "capture" | "generator" | "ambience";

/** The program enters the dry path and the effect chain; ambience sounds beside both. */
export type SourceRoute = "program" | "beside";

/** What the mixer does with a node; an AudioNode fits. */
export interface MixerNode {
  connect(target: MixerNode): unknown;
  disconnect(target?: MixerNode): unknown;
}

export interface AttachOptions {
  /** An owned node is the mixer's to disconnect entirely; a caller's node keeps its other links. */
  owned: boolean;
  /** Default true. */
  active?: boolean;
}

export interface SourceHandle<N extends MixerNode = AudioNode> {
  readonly kind: SourceKind;
  readonly node: N;
  /** Whether its holder wants it heard. */
  readonly active: boolean;
  /** Whether it is connected now: attached, active and not replaced by another source. */
  readonly audible: boolean;
  readonly attached: boolean;
  setActive(active: boolean): void;
  detach(): void;
}

interface KindRule {
  route: SourceRoute;
  /**
   * "base": heard only while no replacer is active. "replacer": activating one deactivates the
   * others. "free": mixes beside anything.
   */
  role: "base" | "replacer" | "free";
  /** Holds one source: attaching another detaches the first. */
  single: boolean;
}

const KINDS: Record<SourceKind, KindRule> = {
  radio: { route: "program", role: "base", single: true },
  capture: { route: "program", role: "replacer", single: true },
  generator: { route: "program", role: "replacer", single: true },
  ambience: { route: "beside", role: "free", single: false },
};

interface State {
  owned: boolean;
  active: boolean;
  audible: boolean;
  attached: boolean;
}

/** Every source of the engine connects, activates and disconnects here. */
export class SourceMixer<N extends MixerNode = AudioNode> {
  private readonly routes: Readonly<Record<SourceRoute, readonly N[]>>;
  /** In attach order. */
  private readonly entries = new Map<SourceHandle<N>, State>();

  constructor(routes: Readonly<Record<SourceRoute, readonly N[]>>) {
    this.routes = routes;
  }

  attach(kind: SourceKind, node: N, options: AttachOptions): SourceHandle<N> {
    if (KINDS[kind].single) for (const handle of this.sources(kind)) this.remove(handle);
    const state: State = { owned: options.owned, active: false, audible: false, attached: true };
    const mixer = this;
    const handle: SourceHandle<N> = {
      kind,
      node,
      get active() {
        return state.active;
      },
      get audible() {
        return state.audible;
      },
      get attached() {
        return state.attached;
      },
      // A replaced handle no longer acts: its holder may not know it was replaced.
      setActive(active: boolean) {
        if (state.attached) mixer.activate(handle, active);
      },
      detach() {
        if (state.attached) mixer.remove(handle);
      },
    };
    this.entries.set(handle, state);
    this.activate(handle, options.active ?? true);
    return handle;
  }

  /** The attached sources of a kind, oldest first. */
  sources(kind: SourceKind): SourceHandle<N>[] {
    return [...this.entries.keys()].filter((handle) => handle.kind === kind);
  }

  detachAll(): void {
    for (const handle of [...this.entries.keys()]) this.remove(handle);
  }

  private activate(handle: SourceHandle<N>, active: boolean): void {
    this.state(handle).active = active;
    if (active && KINDS[handle.kind].role === "replacer") {
      for (const [other, state] of this.entries) {
        if (other !== handle && KINDS[other.kind].role === "replacer") state.active = false;
      }
    }
    this.settle();
  }

  private remove(handle: SourceHandle<N>): void {
    const state = this.state(handle);
    this.entries.delete(handle);
    state.attached = false;
    if (state.owned) {
      handle.node.disconnect();
      state.audible = false;
    } else {
      this.unplug(handle, state);
    }
    this.settle();
  }

  private state(handle: SourceHandle<N>): State {
    const state = this.entries.get(handle);
    if (!state) throw new Error(`${handle.kind} source is not attached`);
    return state;
  }

  private shouldSound(handle: SourceHandle<N>, state: State): boolean {
    if (!state.active) return false;
    if (KINDS[handle.kind].role !== "base") return true;
    for (const [other, otherState] of this.entries) {
      if (otherState.active && KINDS[other.kind].role === "replacer") return false;
    }
    return true;
  }

  private settle(): void {
    for (const [handle, state] of this.entries) {
      if (this.shouldSound(handle, state)) this.plug(handle, state);
      else this.unplug(handle, state);
    }
  }

  private plug(handle: SourceHandle<N>, state: State): void {
    if (state.audible) return;
    for (const target of this.routes[KINDS[handle.kind].route]) handle.node.connect(target);
    state.audible = true;
  }

  private unplug(handle: SourceHandle<N>, state: State): void {
    if (!state.audible) return;
    state.audible = false;
    for (const target of this.routes[KINDS[handle.kind].route]) {
      try {
        handle.node.disconnect(target);
      } catch {
        // A caller's node may have been disconnected by its owner already.
      }
    }
  }
}
