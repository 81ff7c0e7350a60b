// Tempo validity and the tempo / time-mode pair of TNGE metadata.

export type TimeMode = 'bpm' | 'off';

/** A valid tempo is a finite number greater than 0. */
export function isValidBpm(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

export function normaliseBpmTimeMode(
  bpm: unknown,
  timeMode: unknown,
): { bpm?: number; timeMode: TimeMode } {
  if (!isValidBpm(bpm)) return { timeMode: 'off' };
  return { bpm, timeMode: timeMode === 'bpm' ? 'bpm' : 'off' };
}
