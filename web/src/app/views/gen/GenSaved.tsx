import { logFailure } from "../../../log/log-failure";
import type { GenController } from "../../controllers/gen";
import { PlayIcon, TrashIcon } from "../icons";
import { GEN_GENRE_LABELS } from "./genre-labels";

export function GenSaved(props: { gen: GenController }) {
  const { gen } = props;
  const seeds = gen.saved.value;
  const player = gen.player.value;
  return (
    <div class="gen-saved">
      {gen.error.value && (
        <p class="form-line error gen-saved-error" role="alert">
          {gen.error.value}
        </p>
      )}
      <div class="scroll gen-saved-scroll">
        {seeds.length === 0 ? (
          <p class="empty">No saved seeds yet.</p>
        ) : (
          <ul class="station-list gen-saved-list" aria-label="Saved seeds">
            {seeds.map((entry) => {
              const current = player.playing && player.seed === entry.seed;
              return (
                <li key={entry.id} class={current ? "station-row current" : "station-row"}>
                  <button
                    type="button"
                    class="station-main"
                    title={`Play ${entry.name}`}
                    disabled={gen.pending.value}
                    onClick={() => void gen.playSaved(entry)}
                  >
                    <span class="station-marker">
                      <PlayIcon size={11} />
                    </span>
                    <span class="station-name">{entry.name}</span>
                    <span class="gen-saved-meta">
                      {GEN_GENRE_LABELS[entry.genre]} · {entry.bpm} BPM
                    </span>
                  </button>
                  <button
                    type="button"
                    class="row-icon delete"
                    aria-label={`Delete ${entry.name}`}
                    title="Delete"
                    onClick={() =>
                      void gen
                        .deleteSaved(entry.id)
                        .catch(logFailure("[generator]", "deleting a saved seed"))
                    }
                  >
                    <TrashIcon size={13} />
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </div>
  );
}
