/** A level from 0 to 1 on the app's range slider, filled up to its value. */
export function LevelSlider(props: {
  value: number;
  label: string;
  step: number;
  disabled?: boolean;
  onLevel(level: number): void;
}) {
  return (
    <input
      type="range"
      class="slider"
      min={0}
      max={1}
      step={props.step}
      aria-label={props.label}
      disabled={props.disabled}
      value={props.value}
      style={{ "--fill": `${Math.round(props.value * 100)}%` }}
      onInput={(e) => props.onLevel(Number((e.target as HTMLInputElement).value))}
    />
  );
}
