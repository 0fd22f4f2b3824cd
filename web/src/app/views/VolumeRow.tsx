import { MutedIcon, VolumeIcon } from "./icons";

/** The mute button and volume slider that the radio and capture cards share. */
export function VolumeRow(props: {
  volume: number;
  isMuted: boolean;
  onToggleMute(): void;
  onVolume(volume: number): void;
}) {
  const { volume, isMuted } = props;
  const silent = isMuted || volume === 0;
  return (
    <div class="volume-row">
      <button
        type="button"
        class="icon-button small"
        aria-label={isMuted ? "Unmute" : "Mute"}
        title={isMuted ? "Unmute" : "Mute"}
        onClick={() => props.onToggleMute()}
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
        value={volume}
        style={{ "--fill": `${Math.round(volume * 100)}%` }}
        onInput={(e) => props.onVolume(Number((e.target as HTMLInputElement).value))}
      />
    </div>
  );
}
