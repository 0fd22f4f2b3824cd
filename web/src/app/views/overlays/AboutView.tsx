import { useEffect, useState } from "preact/hooks";
import { progressText } from "../../controllers/updates";
import { useApp } from "../context";
import { AppIcon, HeartIcon, RefreshIcon } from "../icons";
import "../../styles/about.css";

export const ABOUT_LINKS: readonly { label: string; url: string }[] = [
  { label: "Get Support", url: "https://hushwave.app/support" },
  { label: "Join Discord", url: "https://hushwave.app/discord" },
  { label: "Privacy policy", url: "https://hushwave.app/privacy" },
  { label: "Changelog", url: "https://hushwave.app/changelog" },
];

function UpdateRow() {
  const { updates } = useApp();
  const mode = updates.mode.value;
  if (mode === null) return null;
  if (mode !== "self") {
    return (
      <p class="update-note muted-text">
        {mode === "off"
          ? "Updates are off in this build."
          : "Updates come from your package manager."}
      </p>
    );
  }
  const available = updates.available.value;
  const checking = updates.checking.value;
  const installing = updates.installing.value;
  const busy = checking || installing;
  const label = available
    ? `Update ${available.version} available`
    : updates.checkState.value === "current"
      ? "Up to date"
      : "Updates";
  return (
    <div class="update-block">
      <div class="update-row">
        <span class="update-label">
          {!available && updates.checkState.value !== "current" && (
            <RefreshIcon size={13} class={checking ? "update-spin" : undefined} />
          )}
          {label}
        </span>
        <div class="update-actions">
          <button
            type="button"
            class="button ghost small"
            disabled={busy}
            onClick={() => void updates.check()}
          >
            {checking ? "Checking..." : "Check"}
          </button>
          {available && (
            <button
              type="button"
              class="button primary small"
              disabled={busy}
              onClick={() => void updates.install()}
            >
              {installing ? "Installing..." : "Install"}
            </button>
          )}
        </div>
      </div>
      {installing && (
        <p class="update-progress muted-text">
          {progressText(updates.downloaded.value, updates.total.value)}
        </p>
      )}
      {updates.error.value && <p class="update-error">{updates.error.value}</p>}
    </div>
  );
}

export function AboutView() {
  const app = useApp();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    void app.appVersion().then(setVersion);
  }, [app]);
  return (
    <div class="about-view">
      <div class="about-head">
        <AppIcon size={44} />
        <div>
          <h2 class="display-title">Hushwave</h2>
          <p class="muted-text about-version">
            v{version ?? "…"} — Lo-Fi Radio &amp; Audio Effects
          </p>
        </div>
      </div>
      <UpdateRow />
      <div class="about-links">
        {ABOUT_LINKS.map((link) => (
          <button
            type="button"
            key={link.label}
            class="button ghost small"
            onClick={() => app.openExternal(link.url)}
          >
            {link.label}
          </button>
        ))}
      </div>
      <p class="made-with">
        Made with <HeartIcon size={11} filled class="made-heart" /> for focus and flow
      </p>
    </div>
  );
}
