import { invoke } from "./index";

/** Hands the pressed pointer to the window manager, which moves the panel (and so detaches it). */
export async function startWindowDrag(): Promise<void> {
  await invoke("plugin:window|start_dragging");
}
