const KEYBOARD_NAVIGATION = new Set([
  "Tab",
  "ArrowUp",
  "ArrowDown",
  "ArrowLeft",
  "ArrowRight",
  "Home",
  "End",
  "PageUp",
  "PageDown",
]);

export const FOCUS_MODALITY_ATTRIBUTE = "data-focus-modality";

/** Marks the root "keyboard" after navigation keys and "pointer" after any press, for focus rings. */
export function trackFocusModality(doc: Document = document): () => void {
  const root = doc.documentElement;
  const onKey = (event: KeyboardEvent) => {
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    if (KEYBOARD_NAVIGATION.has(event.key)) root.setAttribute(FOCUS_MODALITY_ATTRIBUTE, "keyboard");
  };
  const onPointer = () => root.setAttribute(FOCUS_MODALITY_ATTRIBUTE, "pointer");
  const remove = () => root.removeAttribute(FOCUS_MODALITY_ATTRIBUTE);
  doc.addEventListener("keydown", onKey, true);
  for (const type of ["pointerdown", "mousedown", "touchstart"]) {
    doc.addEventListener(type, onPointer, true);
  }
  doc.defaultView?.addEventListener("pagehide", remove);
  return () => {
    doc.removeEventListener("keydown", onKey, true);
    for (const type of ["pointerdown", "mousedown", "touchstart"]) {
      doc.removeEventListener(type, onPointer, true);
    }
    doc.defaultView?.removeEventListener("pagehide", remove);
    remove();
  };
}
