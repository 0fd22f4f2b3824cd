import type { CaptureController } from "../../controllers/capture";
import { bufferLatencyText, captureTargetLine, nativeOutputLine } from "../../model/capture-card";
import { MutedIcon, SpeakerIcon, StopIcon, VolumeIcon } from "../icons";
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
  const silent = state.isMuted || state.volume === 0;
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
      <div class="capture-title">
        <h2 class="station-title">System Audio</h2>
        <p class="capture-target" title={captureTargetLine(state)}>
          {captureTargetLine(state)}
        </p>
      </div>
      <NowPlayingSlot capture={capture} />
      <div class="volume-row">
        <button
          type="button"
          class="icon-button small"
          aria-label={state.isMuted ? "Unmute" : "Mute"}
          title={state.isMuted ? "Unmute" : "Mute"}
          onClick={() => capture.toggleMute()}
        >
          {silent ? <MutedIcon size={15} /> : <VolumeIcon size={15} />}
        </button>
        <input
          type="range"
          class="slider"
          min={0}
          max={1}
          step={0.01}
          aria-label="Volume"
          value={state.volume}
          style={{ "--fill": `${Math.round(state.volume * 100)}%` }}
          onInput={(e) => capture.setVolume(Number((e.target as HTMLInputElement).value))}
        />
      </div>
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
