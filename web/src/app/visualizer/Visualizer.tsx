import { useEffect, useRef } from "preact/hooks";
import type { Broadcast, Message } from "../../init-shared/message-types";
import { logFailure } from "../../log/log-failure";
import { drawFrame, nextVisualizerStyle, VISUALIZER_STYLES, type VisualizerStyle } from "./styles";

const BANDS = 16;

/** The spectrum in one of five styles, fed by VISUALIZER_DATA while it can be seen. */
export function Visualizer(props: {
  style: VisualizerStyle;
  onStyle(style: VisualizerStyle): void;
  dispatch(message: Message): Promise<unknown>;
  listen(listener: (record: Broadcast) => void): () => void;
}) {
  const container = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const styleRef = useRef(props.style);
  styleRef.current = props.style;
  const { dispatch, listen } = props;

  useEffect(() => {
    let bands: number[] = new Array(BANDS).fill(0);
    const unlisten = listen((record) => {
      if (record.type === "VISUALIZER_DATA" && Array.isArray(record.bands)) bands = record.bands;
    });
    // Nobody sees a hidden panel: no feed then, so the analyser is not read at all.
    const feedWhileSeen = () => {
      const [type, what] = document.hidden
        ? (["STOP_VISUALIZER", "stop"] as const)
        : (["START_VISUALIZER", "start"] as const);
      dispatch({ type }).catch(logFailure("[visualizer]", what));
    };
    feedWhileSeen();
    document.addEventListener("visibilitychange", feedWhileSeen);

    const el = canvas.current;
    const box = container.current;
    const ctx = el?.getContext("2d");
    let frame = 0;
    if (el && box && ctx) {
      // Colours are read once, when drawing starts.
      const accent = getComputedStyle(box).getPropertyValue("--accent").trim() || "#b84860";
      let t = 0;
      let last = performance.now();
      const draw = (stamp: number) => {
        t += Math.max(0, stamp - last) / 1000;
        last = stamp;
        const w = el.clientWidth;
        const h = el.clientHeight;
        const ratio = window.devicePixelRatio || 1;
        const bw = Math.round(w * ratio);
        const bh = Math.round(h * ratio);
        if (el.width !== bw) el.width = bw;
        if (el.height !== bh) el.height = bh;
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        if (w > 0 && h > 0) {
          drawFrame(styleRef.current, { ctx, w, h, t, b: bands.map((v) => v / 255), accent });
        }
        frame = requestAnimationFrame(draw);
      };
      frame = requestAnimationFrame(draw);
    }
    return () => {
      unlisten();
      document.removeEventListener("visibilitychange", feedWhileSeen);
      // A feed left running would keep broadcasting for no one.
      dispatch({ type: "STOP_VISUALIZER" }).catch(logFailure("[visualizer]", "stop"));
      cancelAnimationFrame(frame);
    };
  }, [dispatch, listen]);

  const label = VISUALIZER_STYLES.find((s) => s.id === props.style)?.label ?? "Wave";
  return (
    <div class="visualizer card" ref={container}>
      <canvas ref={canvas} class="visualizer-canvas" />
      <button
        type="button"
        class="visualizer-style"
        aria-label="Change visualizer style"
        title="Click to change style"
        onClick={() => props.onStyle(nextVisualizerStyle(props.style))}
      >
        {label}
      </button>
    </div>
  );
}
