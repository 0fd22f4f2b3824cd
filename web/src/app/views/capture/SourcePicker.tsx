import type { CaptureController } from "../../controllers/capture";
import { RefreshIcon } from "../icons";
import { SourceRow } from "./SourceRow";

export function SourcePicker(props: { capture: CaptureController }) {
  const { capture } = props;
  const loading = capture.loading.value;
  const list = capture.shown.value;
  const listError = capture.listError.value;
  const playerError = capture.state.value.error;
  const refresh = () => void capture.refresh();
  return (
    <section class="source-picker" aria-label="Select a source">
      <div class="picker-head">
        <h3 class="section-title">Select a source</h3>
        <button type="button" class="link-button refresh" disabled={loading} onClick={refresh}>
          <RefreshIcon size={11} class={loading ? "turning" : undefined} />
          {loading ? "Loading..." : "Refresh"}
        </button>
      </div>
      <div class="source-scroll scroll">
        {list.length > 0 ? (
          <ul class="source-list">
            {list.map((target) => (
              <SourceRow key={target.id} target={target} capture={capture} />
            ))}
          </ul>
        ) : (
          !loading && (
            <div class="source-empty">
              <p class="muted-text">No audible or pinned sources detected</p>
              <button type="button" class="button ghost small" onClick={refresh}>
                Refresh
              </button>
            </div>
          )
        )}
        {(listError || playerError) && (
          <div class="capture-errors" role="alert">
            {listError && <p class="form-line error">{listError}</p>}
            {playerError && <p class="form-line error">{playerError}</p>}
          </div>
        )}
      </div>
    </section>
  );
}
