import type { ComponentChildren } from "preact";
import { NextIcon, PrevIcon } from "./icons";

interface DeckProps {
  /** What the skip buttons move through: "station", "seed". */
  noun: string;
  spinning: boolean;
  toggleLabel: string;
  toggleIcon: ComponentChildren;
  onToggle(): void;
  onPrevious(): void;
  onNext(): void;
  disabled?: boolean;
  previousDisabled?: boolean;
}

/** The record with its play button between the previous and next buttons. */
export function Deck(props: DeckProps) {
  return (
    <div class="deck">
      <button
        type="button"
        class="deck-skip"
        aria-label={`Previous ${props.noun}`}
        title={`Previous ${props.noun}`}
        disabled={props.previousDisabled || props.disabled}
        onClick={props.onPrevious}
      >
        <PrevIcon size={14} />
      </button>
      <div class={props.spinning ? "record spinning" : "record"}>
        <div class="record-grooves" />
        <div class="record-label" />
        <button
          type="button"
          class="record-button"
          aria-label={props.toggleLabel}
          title={props.toggleLabel}
          disabled={props.disabled}
          onClick={props.onToggle}
        >
          {props.toggleIcon}
        </button>
      </div>
      <button
        type="button"
        class="deck-skip"
        aria-label={`Next ${props.noun}`}
        title={`Next ${props.noun}`}
        disabled={props.disabled}
        onClick={props.onNext}
      >
        <NextIcon size={14} />
      </button>
    </div>
  );
}
