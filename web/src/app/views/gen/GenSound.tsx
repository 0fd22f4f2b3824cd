import { DRUM_KITS, genreKits } from "../../../generator/drum-kits";
import type { GenState } from "../../../generator/gen-state";
import { bassTonesOf, keyTonesOf } from "../../../generator/instruments";
import type { GenerationOptions } from "../../../generator/pattern-types";
import type { GenController } from "../../controllers/gen";

const AUTO = "";

function Picker(props: {
  label: string;
  value: string;
  choices: readonly { value: string; label: string }[];
  disabled: boolean;
  onPick(value: string): void;
}) {
  return (
    <label class="gen-pick">
      <span class="effect-name">{props.label}</span>
      <select
        class="select"
        aria-label={props.label}
        value={props.value}
        disabled={props.disabled}
        onChange={(e) => {
          const value = (e.target as HTMLSelectElement).value;
          if (value !== AUTO) props.onPick(value);
        }}
      >
        {/* Until the user picks, the template and the seed choose. */}
        {props.value === AUTO && <option value={AUTO}>By seed</option>}
        {props.choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The remix selectors: drum kit, key tone and bass tone, each changing the music in place. */
export function GenSound(props: { gen: GenController; state: GenState }) {
  const { gen, state } = props;
  const options = state.generationOptions;
  const remix = (changes: GenerationOptions) => void gen.remix(changes);
  const kits = genreKits(state.genre).map((id) => ({
    value: id,
    label: DRUM_KITS.find((k) => k.id === id)?.label ?? id,
  }));
  const keys = keyTonesOf(state.genre).map((t, i) => ({ value: String(i), label: t.label }));
  const basses = bassTonesOf(state.genre).map((t, i) => ({ value: String(i), label: t.label }));
  const busy = gen.pending.value;
  return (
    <section class="gen-section gen-sound" aria-label="Sound">
      <h3 class="section-title">Sound</h3>
      <Picker
        label="Drum kit"
        value={options.drumKitId ?? AUTO}
        choices={kits}
        disabled={busy}
        onPick={(drumKitId) => remix({ drumKitId })}
      />
      <Picker
        label="Key tone"
        value={options.keyToneOffset === undefined ? AUTO : String(options.keyToneOffset)}
        choices={keys}
        disabled={busy}
        onPick={(value) => remix({ keyToneOffset: Number(value) })}
      />
      <Picker
        label="Bass tone"
        value={options.bassToneOffset === undefined ? AUTO : String(options.bassToneOffset)}
        choices={basses}
        disabled={busy}
        onPick={(value) => remix({ bassToneOffset: Number(value) })}
      />
    </section>
  );
}
