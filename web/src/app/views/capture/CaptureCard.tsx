import type { CaptureController } from "../../controllers/capture";
import { bufferLatencyText, captureTargetLine, nativeOutputLine } from "../../model/capture-card";
import { SpeakerIcon, StopIcon } from "../icons";
import { VolumeRow } from "../VolumeRow";
import { NowPlayingSlot } from "./NowPlayingSlot";

function Figure(props: { label: string; value: string | number; title?: string }) {
  return (
    <div class="capture-figure" title={props.title}>
      <dt class="capture-figure-label">{props.label}</dt>
      <dd class="capture-figure-value">{props.value}</dd>
    </div>
  );
}

/** The running capture: what is captured, its level, the buffer's health and where it plays. */
export function CaptureCard(props: { capture: CaptureController }) {
  const { capture } = props;
  const state = capture.state.value;
  const output = nativeOutputLine(state);
  return (
    <section class="capture-card card" aria-label="Capture">
      <div class="capture-head">
        <span class="live-mark">
          <span class="pulse-dot" />
          Live
        </span>
        <button
          type="button"
          class="button primary small stop-capture"
          aria-label="Stop Capture"
          title="Stop Capture"
          disabled={capture.stopping.value}
          onClick={() => void capture.stop()}
        >
          <StopIcon size={11} />
          Stop
        </button>
      </div>
      <NowPlayingSlot capture={capture}>
        <div class="capture-title">
          <h2 class="station-title">System Audio</h2>
          <p class="capture-target" title={captureTargetLine(state)}>
            {captureTargetLine(state)}
          </p>
        </div>
      </NowPlayingSlot>
      <VolumeRow
        volume={state.volume}
        isMuted={state.isMuted}
        onToggleMute={() => capture.toggleMute()}
        onVolume={(volume) => capture.setVolume(volume)}
      />
      <dl class="capture-figures">
        <Figure
          label="Latency"
          value={bufferLatencyText(state)}
          title="Audio waiting in the capture buffer"
        />
        <Figure label="Underruns" value={state.systemCaptureUnderruns} />
        <Figure label="Dropped" value={state.systemCaptureDroppedFrames} title="Dropped frames" />
      </dl>
      <p class={output.native ? "output-line native" : "output-line"}>
        <SpeakerIcon size={12} />
        <span class="output-line-text" title={output.text}>
          {output.native ? `Playing on ${output.text}` : output.text}
        </span>
      </p>
      {state.nativePlaybackError && (
        <p class="form-line error" role="alert">
          {state.nativePlaybackError}
        </p>
      )}
      {!output.native && !state.outputDeviceRoutingSupported && state.outputDeviceRoutingReason && (
        <p class="form-line hint">{state.outputDeviceRoutingReason}</p>
      )}
    </section>
  );
}
