import { startWindowDrag } from "../../host/window";
import { logFailure } from "../../log/log-failure";

/** How far the pointer moves with the button down before a press becomes a drag, in pixels. */
export const DRAG_THRESHOLD = 4;

const INTERACTIVE = "button, a, input, select, textarea, [role='switch'], [role='slider']";

interface PressTarget {
  closest(selector: string): unknown;
}

/**
 * A press on the drag region (not on one of its controls) that moves on with the primary button
 * held hands the window to the window manager; a plain click stays a click.
 */
export function dragRegionPress(
  event: PointerEvent,
  startDrag: () => Promise<void> = startWindowDrag,
  target: EventTarget = window,
): void {
  if (event.button !== 0 || (event.target as PressTarget | null)?.closest?.(INTERACTIVE)) return;
  const { screenX: x0, screenY: y0 } = event;
  const end = () => {
    target.removeEventListener("pointermove", move as EventListener);
    target.removeEventListener("pointerup", end);
    target.removeEventListener("pointercancel", end);
  };
  const move = (moved: PointerEvent) => {
    if ((moved.buttons & 1) === 0) return end();
    if (Math.hypot(moved.screenX - x0, moved.screenY - y0) < DRAG_THRESHOLD) return;
    end();
    void startDrag().catch(logFailure("[app]", "moving the window"));
  };
  target.addEventListener("pointermove", move as EventListener);
  target.addEventListener("pointerup", end);
  target.addEventListener("pointercancel", end);
}
