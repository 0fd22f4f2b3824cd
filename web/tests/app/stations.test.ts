import { describe, expect, it } from "vitest";
import {
  adjacentStation,
  displayStation,
  filterChips,
  playPauseRequest,
  rowRequest,
  shortlist,
  stationSections,
  stepVolume,
  toggleFavorite,
} from "../../src/app/model/stations";
import {
  ALL_STATIONS,
  DEFAULT_FEATURED_STATION_IDS,
  getDefaultStationCatalog,
} from "../../src/catalog";
import type { Station } from "../../src/catalog/types";

const catalog = getDefaultStationCatalog();
const stations = catalog.stations;
const featured = catalog.featuredStationIds;
const custom: Station[] = [
  {
    id: "custom-station-1",
    name: "Mine",
    genre: "custom",
    streamUrl: "http://a/",
    source: "custom",
  },
  {
    id: "custom-station-2",
    name: "Also mine",
    genre: "custom",
    streamUrl: "http://b/",
    source: "custom",
  },
];
const ids = (list: readonly Station[]) => list.map((s) => s.id);

describe("station list filters", () => {
  it("offers Favorites only while a favourite matches a station", () => {
    const labels = (favs: string[]) => filterChips(stations, custom, favs).map((c) => c.label);
    expect(labels([])).toEqual([
      "All",
      "Ad-Free",
      "Lo-Fi Hip Hop",
      "Chillhop",
      "Ambient / Study",
      "Synthwave",
      "Chill-Out",
      "Lounge",
      "Custom",
    ]);
    expect(labels(["deleted-custom"])).not.toContain("Favorites");
    expect(labels(["custom-station-2"])[2]).toBe("Favorites");
  });

  it("splits All into featured (in featured order) and every other station, custom last", () => {
    const [first, second] = stationSections("all", stations, custom, [], featured);
    expect(first?.title).toBe("Featured Stations");
    expect(first?.line).toBe("Start here if you want the strongest “best with Hushwave” picks.");
    expect(ids(first?.stations ?? [])).toEqual([...DEFAULT_FEATURED_STATION_IDS]);
    expect(second?.title).toBe("All Stations");
    expect(second?.stations).toHaveLength(ALL_STATIONS.length - featured.length + custom.length);
    expect(ids(second?.stations ?? []).slice(-2)).toEqual(ids(custom));
  });

  it.each([
    ["ad-free", (s: Station) => s.adFree === true],
    ["lounge", (s: Station) => s.genre === "lounge"],
    ["ambient", (s: Station) => s.genre === "ambient"],
  ] as const)("%s shows catalog stations only", (filter, keep) => {
    const [section] = stationSections(
      filter,
      stations,
      custom,
      custom.map((c) => c.id),
      featured,
    );
    expect(ids(section?.stations ?? [])).toEqual(ids(stations.filter(keep)));
  });

  it("lists favourites in catalog-then-custom order and custom stations under Custom", () => {
    const favs = ["custom-station-1", "somafm-lush", "gone", "somafm-fluid"];
    const [favorites] = stationSections("favorites", stations, custom, favs, featured);
    expect(ids(favorites?.stations ?? [])).toEqual([
      "somafm-fluid",
      "somafm-lush",
      "custom-station-1",
    ]);
    const [mine] = stationSections("custom", stations, custom, [], featured);
    expect(ids(mine?.stations ?? [])).toEqual(ids(custom));
  });

  it("has no sections when nothing matches", () => {
    expect(stationSections("favorites", stations, custom, [], featured)).toEqual([]);
    expect(stationSections("custom", stations, [], [], featured)).toEqual([]);
  });
});

describe("shortlist", () => {
  it("without favourites: the seven featured stations and the first other catalog station", () => {
    const list = shortlist(stations, [], [], featured);
    expect(ids(list)).toEqual([...DEFAULT_FEATURED_STATION_IDS.slice(0, 6)]);
    const fewerFeatured = shortlist(stations, [], [], featured.slice(0, 5));
    expect(ids(fewerFeatured)).toEqual([...featured.slice(0, 5), "nightride-chillsynth"]);
  });

  it("puts favourites first (catalog, then custom), without repeats, at most six", () => {
    const list = shortlist(stations, custom, ["custom-station-1", "fluxfm-chillhop"], featured);
    expect(ids(list)).toEqual([
      "fluxfm-chillhop",
      "custom-station-1",
      "somafm-fluid",
      "somafm-groovesalad",
      "somafm-dronezone",
      "somafm-illstreet",
    ]);
  });
});

describe("previous and next", () => {
  const cases: [string | null, -1 | 1, string | undefined][] = [
    ["somafm-fluid", 1, stations[1]?.id],
    ["somafm-cliqhop", 1, stations[0]?.id],
    ["somafm-fluid", -1, stations.at(-1)?.id],
    ["custom-station-1", 1, stations[0]?.id],
    ["custom-station-1", -1, stations.at(-1)?.id],
    [null, -1, stations.at(-1)?.id],
  ];
  it.each(cases)("from %s step %i → %s", (from, step, expected) => {
    expect(adjacentStation(stations, from, step)?.id).toBe(expected);
  });

  it("does nothing over an empty list", () => {
    expect(adjacentStation([], "x", 1)).toBeNull();
  });
});

describe("display station and requests", () => {
  it("shows the current station, else the last played, else the first of the catalog", () => {
    expect(displayStation("somafm-lush", "somafm-bossa", stations, custom)?.id).toBe("somafm-lush");
    expect(displayStation(null, "custom-station-2", stations, custom)?.id).toBe("custom-station-2");
    expect(displayStation(null, null, stations, custom)?.id).toBe("somafm-fluid");
    expect(displayStation(null, null, [], [])).toBeNull();
  });

  it.each([
    ["idle", { type: "PLAY_RADIO", stationId: "s" }],
    ["playing", { type: "PAUSE_RADIO" }],
    ["paused", { type: "RESUME_RADIO" }],
    ["loading", null],
    ["error", null],
  ] as const)("play/pause while %s", (status, request) => {
    expect(playPauseRequest(status, "s")).toEqual(request);
  });

  it("a row pauses only the current station while it plays", () => {
    expect(rowRequest("a", "a", "playing")).toEqual({ type: "PAUSE_RADIO" });
    expect(rowRequest("a", "a", "paused")).toEqual({ type: "PLAY_RADIO", stationId: "a" });
    expect(rowRequest("b", "a", "playing")).toEqual({ type: "PLAY_RADIO", stationId: "b" });
  });

  it("toggles favourites by appending and removing", () => {
    expect(toggleFavorite(["a"], "b")).toEqual(["a", "b"]);
    expect(toggleFavorite(["a", "b"], "a")).toEqual(["b"]);
  });

  it.each([
    [0.7, 1, 0.75],
    [0.98, 1, 1],
    [1, 1, 1],
    [0.03, -1, 0],
    [0, -1, 0],
    [0.35, -1, 0.3],
  ] as const)("volume %f stepped %i → %f", (volume, direction, expected) => {
    expect(stepVolume(volume, direction)).toBe(expected);
  });
});
