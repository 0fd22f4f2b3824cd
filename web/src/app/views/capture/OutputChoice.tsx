import type { CaptureController } from "../../controllers/capture";

const DEFAULT_VALUE = "";

/**
 * The output device for captured sound. The web view's own output cannot be routed in this
 * runtime, so the choice is among the native output devices that play the processed capture.
 */
export function OutputChoice(props: { capture: CaptureController }) {
  const { capture } = props;
  const state = capture.state.value;
  const devices = capture.devices.value;
  const chosen = state.nativeOutputDeviceId;
  const known = chosen === null || devices.some((d) => d.id === chosen);
  const status = capture.nativeStatus.value;
  const unavailable = status && !status.available ? status.reason : null;
  return (
    <section class="output-choice" aria-label="Output">
      <label class="output-choice-row">
        <span class="section-title">Output</span>
        <select
          class="select"
          aria-label="Output device"
          value={chosen ?? DEFAULT_VALUE}
          onChange={(e) => {
            const value = (e.target as HTMLSelectElement).value;
            void capture.chooseOutput(value === DEFAULT_VALUE ? null : value);
          }}
        >
          <option value={DEFAULT_VALUE}>System Default</option>
          {devices.map((device) => (
            <option key={device.id} value={device.id}>
              {device.name}
            </option>
          ))}
          {!known && <option value={chosen}>Unavailable device</option>}
        </select>
      </label>
      {unavailable && <p class="form-line hint">{unavailable}</p>}
      {capture.outputErrors.value.map((text) => (
        <p class="form-line error" key={text}>
          {text}
        </p>
      ))}
    </section>
  );
}
