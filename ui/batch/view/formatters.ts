// Durations and rates as the batch screen shows them (sizes use the device's `formatBytes`).

export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '0.00s';
  if (seconds < 60) return `${seconds.toFixed(2)}s`;
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
}

export const formatKilohertz = (rate: number) =>
  `${Number((rate / 1000).toFixed(3)).toString()} kHz`;
