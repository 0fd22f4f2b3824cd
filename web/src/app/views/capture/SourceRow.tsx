import type { CaptureTarget } from "../../../player/capture-types";
import type { CaptureController } from "../../controllers/capture";
import { AppWindowIcon, PinIcon, SpeakerIcon } from "../icons";

function SourceIcon(props: { target: CaptureTarget }) {
  const { target } = props;
  if (target.kind === "system") return <SpeakerIcon size={16} />;
  // Only a PNG data address the host made is shown; anything else gets the generic symbol.
  if (target.iconBase64?.startsWith("data:image/")) {
    return <img class="source-icon-image" src={target.iconBase64} alt="" width={22} height={22} />;
  }
  return <AppWindowIcon size={16} />;
}

export function SourceRow(props: { target: CaptureTarget; capture: CaptureController }) {
  const { target, capture } = props;
  const starting = capture.starting.value;
  const selected = capture.selectedId.value === target.id;
  const connecting = starting && selected;
  const pinned = capture.isPinned(target);
  const pinLabel = pinned ? "Unpin source" : "Pin source";
  const system = target.kind === "system";
  return (
    <li class={selected ? "source-row selected" : "source-row"}>
      <button
        type="button"
        class="source-main"
        aria-label={target.name}
        title={target.name}
        aria-current={selected ? "true" : undefined}
        aria-busy={connecting ? "true" : undefined}
        disabled={starting}
        onClick={() => void capture.choose(target.id)}
      >
        <span class={system ? "source-icon system" : "source-icon"}>
          <SourceIcon target={target} />
        </span>
        <span class="source-text">
          <span class="source-name">{connecting ? "Connecting..." : target.name}</span>
          <span class="source-kind">{system ? "All system audio" : "Application"}</span>
        </span>
        {connecting && <span class="spinner small" aria-hidden="true" />}
      </button>
      {target.kind === "application" && (
        <button
          type="button"
          class={pinned ? "row-icon pin on" : "row-icon pin"}
          aria-label={pinLabel}
          title={pinLabel}
          aria-pressed={pinned}
          disabled={starting}
          onClick={() => void capture.togglePin(target)}
        >
          <PinIcon size={13} filled={pinned} />
        </button>
      )}
    </li>
  );
}
