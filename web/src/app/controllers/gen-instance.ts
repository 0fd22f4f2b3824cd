import type { Message } from "../../init-shared/message-types";
import { createGenController, type GenController } from "./gen";

let shared: GenController | null = null;

/**
 * The one Gen controller: its client's record is the only picture of the music, so it must
 * outlive the view, which the window rebuilds at every change of mode.
 */
export function genController(dispatch: (message: Message) => Promise<unknown>): GenController {
  shared ??= createGenController({ send: dispatch });
  return shared;
}
