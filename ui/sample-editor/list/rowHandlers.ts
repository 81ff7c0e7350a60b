// What a list row (table row or card) can ask of the list that owns it.
import type { WaveformDisplayHandle } from '../../waveform';

export interface RowHandlers {
  select(index: number): void;
  play(index: number, loop: boolean): void;
  edit(index: number): void;
  remove(index: number): void;
  isPlaying(index: number, loop: boolean): boolean;
  waveformRef(index: number, handle: WaveformDisplayHandle | null): void;
  /** How many rows the list holds now. */
  count(): number;
}
