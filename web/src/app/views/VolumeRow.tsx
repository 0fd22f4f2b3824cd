import { MutedIcon, VolumeIcon } from "./icons";
import { LevelSlider } from "./LevelSlider";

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
      <LevelSlider value={volume} label="Volume" step={0.01} onLevel={props.onVolume} />
    </div>
  );
}
