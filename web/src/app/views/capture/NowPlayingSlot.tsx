import type { CaptureController } from "../../controllers/capture";

/**
 * The place on the capture card for the captured application's now-playing block (title, artist,
 * artwork, position) and its media controls. Deliberately empty until the now-playing poller
 * fills the player's `mediaSession`; the card then shows this block above the volume row.
 */
export function NowPlayingSlot(_props: { capture: CaptureController }) {
  return null;
}
