import type { GenreId, Station } from "./types";

// SomaFM mirrors every channel on ice1 and ice2; the second serves as the backup stream.
const soma = (channel: string) => ({
  streamUrl: `https://ice1.somafm.com/${channel}-128-mp3`,
  backupUrl: `https://ice2.somafm.com/${channel}-128-mp3`,
});
// Nightride FM offers each channel as MP3 and as AAC.
const nightride = (channel: string) => ({
  streamUrl: `https://stream.nightride.fm/${channel}.mp3`,
  backupUrl: `https://stream.nightride.fm/${channel}.m4a`,
});
const flux = (channel: string) => ({
  streamUrl: `https://streams.fluxfm.de/${channel}/mp3-320/streams.fluxfm.de/`,
  backupUrl: `https://streams.fluxfm.de/${channel}/aac-64/streams.fluxfm.de/`,
});
const record = (channel: string) => ({
  streamUrl: `https://radiorecord.hostingradio.ru/${channel}96.aacp`,
});
const ilove = (channel: number) => ({
  streamUrl: `https://streams.ilovemusic.de/iloveradio${channel}.mp3`,
});
const only = (streamUrl: string) => ({ streamUrl });

type Endpoints = { streamUrl: string; backupUrl?: string };

const station = (
  id: string,
  name: string,
  genre: GenreId,
  adFree: boolean,
  endpoints: Endpoints,
): Station => ({ id, name, genre, adFree, source: "builtin", ...endpoints });

/** The thirty built-in stations, in catalog order. */
export const ALL_STATIONS: readonly Readonly<Station>[] = [
  station("somafm-fluid", "SomaFM Fluid", "lo-fi-hip-hop", true, soma("fluid")),
  station("somafm-groovesalad", "SomaFM Groove Salad", "ambient", true, soma("groovesalad")),
  station(
    "nightride-chillsynth",
    "Nightride FM Chillsynth",
    "synthwave",
    true,
    nightride("chillsynth"),
  ),
  station("somafm-dronezone", "SomaFM Drone Zone", "ambient", true, soma("dronezone")),
  station("somafm-illstreet", "SomaFM Illinois Street Lounge", "lounge", true, soma("illstreet")),
  station("fluxfm-chillhop", "FluxFM Chillhop", "chillhop", false, flux("Chillhop")),
  station("somafm-lush", "SomaFM Lush", "ambient", true, soma("lush")),
  station("nightride-nightride", "Nightride FM", "synthwave", true, nightride("nightride")),
  station("somafm-bossa", "SomaFM Bossa Beyond", "lounge", true, soma("bossa")),
  station(
    "box-lofi",
    "Box Lofi Radio",
    "lo-fi-hip-hop",
    false,
    only("https://boxradio-edge-00.streamafrica.net/lofi"),
  ),
  station("radio-record-lofi", "Radio Record Lo-Fi", "lo-fi-hip-hop", false, record("lofi")),
  station(
    "lofi-stream-africa",
    "Lofi Radio",
    "lo-fi-hip-hop",
    false,
    only("https://play.streamafrica.net/lofiradio"),
  ),
  station(
    "247-lofi",
    "24/7 Lofi Radio",
    "lo-fi-hip-hop",
    false,
    only("https://stream.zeno.fm/0r0xa792kwzuv"),
  ),
  station("ilove-chillhop", "I Love Chillhop", "chillhop", false, ilove(17)),
  station("ilove-music-chill", "I Love Music & Chill", "chillhop", false, ilove(10)),
  station(
    "radio-record-chillhouse",
    "Radio Record Chill House",
    "chillhop",
    false,
    record("chillhouse"),
  ),
  station("somafm-vaporwaves", "SomaFM Vaporwaves", "ambient", true, soma("vaporwaves")),
  station("somafm-deepspaceone", "SomaFM Deep Space One", "ambient", true, soma("deepspaceone")),
  station(
    "somafm-spacestation",
    "SomaFM Space Station Soma",
    "ambient",
    true,
    soma("spacestation"),
  ),
  station("somafm-n5md", "SomaFM n5MD", "ambient", true, soma("n5md")),
  station("radio-record-ambient", "Radio Record Ambient", "ambient", false, record("ambient")),
  station("somafm-synphaera", "SomaFM Synphaera Radio", "ambient", true, soma("synphaera")),
  station("somafm-gsclassic", "SomaFM Groove Salad Classic", "ambient", true, soma("gsclassic")),
  station("somafm-chillits", "SomaFM Chillits Radio", "chill-out", true, soma("chillits")),
  station("somafm-beatblender", "SomaFM Beat Blender", "chill-out", true, soma("beatblender")),
  station("radio-record-chillout", "Radio Record Chill-Out", "chill-out", false, record("chil")),
  station("ilove-chillout-beats", "I Love Chillout Beats", "chill-out", false, ilove(31)),
  station(
    "radio-record-dreampop",
    "Radio Record Dream Pop",
    "chill-out",
    false,
    record("dreampop"),
  ),
  station(
    "fluxfm-electronic-chillout",
    "FluxFM Electronic Chillout",
    "chill-out",
    false,
    flux("chillout"),
  ),
  station("somafm-cliqhop", "SomaFM cliqhop idm", "lounge", true, soma("cliqhop")),
];

export const DEFAULT_FEATURED_STATION_IDS: readonly string[] = [
  "somafm-fluid",
  "fluxfm-chillhop",
  "somafm-groovesalad",
  "somafm-dronezone",
  "somafm-illstreet",
  "nightride-chillsynth",
  "nightride-nightride",
];
