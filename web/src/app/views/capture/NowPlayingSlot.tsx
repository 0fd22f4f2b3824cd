import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import type { MediaSession } from "../../../player/player-state";
import type { CaptureController } from "../../controllers/capture";
import {
  advanceDisplayed,
  COVER_ART,
  clockText,
  DISPLAY_STEP_MS,
  progressFraction,
  seekAtFraction,
  seekBackTarget,
  seekForwardTarget,
  shownSession,
  syncDisplayed,
  trackLines,
} from "../../model/now-playing";
import { CaptureIcon, NextIcon, PauseIcon, PlayIcon, PrevIcon } from "../icons";

/** The view's own position: it moves on between the host's reports. */
function useDisplayedPosition(session: MediaSession | null, capturing: boolean): number {
  const [displayed, setDisplayed] = useState(session?.position ?? 0);
  const playing = session?.playing ?? false;
  const duration = session?.duration ?? 0;

  useEffect(() => {
    const next = session ? syncDisplayed(displayed, session) : 0;
    if (next !== displayed) setDisplayed(next);
  }, [session?.position, playing, session?.lastUpdatedAt, displayed]);

  useEffect(() => {
    if (!playing || !capturing) return;
    const timer = setInterval(
      () => setDisplayed((value) => advanceDisplayed(value, duration)),
      DISPLAY_STEP_MS,
    );
    return () => clearInterval(timer);
  }, [playing, capturing, duration]);

  return displayed;
}

function Cover(props: { session: MediaSession | null }) {
  const { session } = props;
  if (session?.artwork) {
    return <img class="np-cover" src={session.artwork} alt={session.title || COVER_ART} />;
  }
  return (
    <span class={session ? "np-cover np-symbol spinning" : "np-cover np-symbol idle"}>
      <CaptureIcon size={18} />
    </span>
  );
}

/**
 * What the captured application plays, with its transport. Without a session the card keeps its
 * source label (`children`) and the controls still reach the application.
 */
export function NowPlayingSlot(props: {
  capture: CaptureController;
  children?: ComponentChildren;
}) {
  const { capture } = props;
  const state = capture.state.value;
  const session = shownSession(state.mediaSession);
  const displayed = useDisplayedPosition(session, state.systemCaptureActive);
  const duration = session?.duration ?? 0;
  const playing = session ? session.playing : state.systemCaptureActive;
  const lines = session ? trackLines(session) : null;

  return (
    <div class="now-playing" data-session={session ? "shown" : "none"}>
      <div class="np-head">
        <Cover session={session} />
        {lines ? (
          <div class="np-lines">
            <h2 class="station-title np-title" title={lines.title}>
              {lines.title}
            </h2>
            {lines.artist && <p class="np-line np-artist">{lines.artist}</p>}
            {lines.album && <p class="np-line np-album">{lines.album}</p>}
            {lines.via && <p class="np-line np-via">{lines.via}</p>}
          </div>
        ) : (
          props.children
        )}
      </div>
      {duration > 0 && (
        <div class="np-progress">
          <button
            type="button"
            class="np-bar"
            aria-label="Seek"
            onClick={(event) => {
              const bar = event.currentTarget.getBoundingClientRect();
              const fraction = bar.width > 0 ? (event.clientX - bar.left) / bar.width : 0;
              void capture.seek(seekAtFraction(fraction, duration));
            }}
          >
            <span
              class="np-fill"
              style={{ width: `${progressFraction(displayed, duration) * 100}%` }}
            />
          </button>
          <span class="np-times">
            <span class="np-elapsed">{clockText(displayed)}</span>
            <span class="np-duration">{clockText(duration)}</span>
          </span>
        </div>
      )}
      <div class="np-controls">
        {duration > 0 && (
          <button
            type="button"
            class="icon-button small np-seek"
            aria-label="Seek back 10s"
            title="Seek back 10s"
            onClick={() => void capture.seek(seekBackTarget(displayed))}
          >
            −10
          </button>
        )}
        <button
          type="button"
          class="icon-button small"
          aria-label="Previous track"
          title="Previous track"
          onClick={() => void capture.media("previous")}
        >
          <PrevIcon size={13} />
        </button>
        <button
          type="button"
          class="icon-button np-play"
          aria-label={playing ? "Pause" : "Play"}
          title={playing ? "Pause" : "Play"}
          onClick={() => void capture.media("play-pause")}
        >
          {playing ? <PauseIcon size={15} /> : <PlayIcon size={15} />}
        </button>
        <button
          type="button"
          class="icon-button small"
          aria-label="Next track"
          title="Next track"
          onClick={() => void capture.media("next")}
        >
          <NextIcon size={13} />
        </button>
        {duration > 0 && (
          <button
            type="button"
            class="icon-button small np-seek"
            aria-label="Seek forward 10s"
            title="Seek forward 10s"
            onClick={() => void capture.seek(seekForwardTarget(displayed, duration))}
          >
            +10
          </button>
        )}
      </div>
    </div>
  );
}
