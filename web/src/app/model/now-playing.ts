import type { MediaSession } from "../../player/player-state";

export const UNKNOWN_TRACK = "Unknown Track";
export const COVER_ART = "Cover art";
/** The host reports once a second; the display moves on by itself in between. */
export const DISPLAY_STEP_MS = 250;
/** Beyond this, the display's own count has wandered off and takes the report. */
const DISPLAY_TOLERANCE_S = 3;
export const SEEK_STEP_S = 10;

/** The session the card shows: one with a title or an artist. */
export function shownSession(session: MediaSession | null): MediaSession | null {
  return session && (session.title || session.artist) ? session : null;
}

export interface TrackLines {
  title: string;
  artist: string | null;
  album: string | null;
  via: string | null;
}

export function trackLines(session: MediaSession): TrackLines {
  return {
    title: session.title || UNKNOWN_TRACK,
    artist: session.artist || null,
    album: session.album || null,
    via: session.appName ? `via ${session.appName}` : null,
  };
}

/** Whole minutes, a colon and two-digit seconds, seconds rounded down. */
export function clockText(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** The displayed position after a report or a step of the display's own. */
export function syncDisplayed(displayed: number, session: MediaSession): number {
  const far = Math.abs(session.position - displayed) > DISPLAY_TOLERANCE_S;
  return far || !session.playing || session.lastUpdatedAt === 0 ? session.position : displayed;
}

/** One step of the display's own clock; it never runs past the end. */
export function advanceDisplayed(displayed: number, duration: number): number {
  if (duration <= 0) return displayed;
  return Math.min(duration, displayed + DISPLAY_STEP_MS / 1000);
}

export function progressFraction(displayed: number, duration: number): number {
  return duration > 0 ? Math.min(1, Math.max(0, displayed / duration)) : 0;
}

/** Where a click at `fraction` of the bar seeks to. */
export function seekAtFraction(fraction: number, duration: number): number {
  return Math.min(1, Math.max(0, fraction)) * duration;
}

export const seekBackTarget = (displayed: number) => Math.max(0, displayed - SEEK_STEP_S);
export const seekForwardTarget = (displayed: number, duration: number) =>
  Math.min(duration, displayed + SEEK_STEP_S);
