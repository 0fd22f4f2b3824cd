import { resolveTemplate } from "../../generator/templates";
import { onGeneratorStoppedElsewhere } from "../../init-shared/gen-messages";
import type { Message } from "../../init-shared/message-types";
import { GEN_GENRE_LABELS } from "../views/gen/genre-labels";
import { createGenController, type GenController } from "./gen";
import { announceGenerator } from "./gen-presence";

let shared: GenController | null = null;

/** What the desktop's media controls show while generated music plays. */
function nowPlaying(controller: GenController) {
  const music = controller.player.value;
  if (!music.playing) return null;
  const stored = controller.state.value;
  const listed = controller.templates.value.templates.find((t) => t.id === stored?.templateId);
  const title = (listed ?? resolveTemplate(stored?.templateId, music.genre)).name;
  return { title, artist: GEN_GENRE_LABELS[music.genre] ?? "Hushwave" };
}

/**
 * The one Gen controller: its client's record is the only picture of the music, so it must
 * outlive the view, which the window rebuilds at every change of mode.
 */
export function genController(dispatch: (message: Message) => Promise<unknown>): GenController {
  if (shared) return shared;
  const controller = createGenController({ send: dispatch });
  shared = controller;
  // Radio or a capture stopped the music without the view: its picture must follow.
  onGeneratorStoppedElsewhere(() => controller.client.markStopped());
  announceGenerator(
    {
      nowPlaying: () => nowPlaying(controller),
      stop: () => controller.stop(),
      next: () => controller.next(),
      previous: () => controller.previous(),
    },
    (onChange) => controller.client.subscribe(onChange),
  );
  return controller;
}
