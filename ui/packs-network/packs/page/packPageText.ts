// Texts and figures the packs page shows: dates, durations, the sample line, tags and the
// library-size warning. Plain functions so they can be checked without a page.
import { parseWavHeader } from '../../../audio';
import { formatBytes } from '../../../device';
import type { PackSample, SamplePackSummary } from '../../../library';

export const PACK_LIBRARY_WARN_BYTES = 524_288_000;
export const PACK_BUSY_TEXT = 'Wait — another sample-pack operation is in progress';

export function formatPackDate(ms: number): string {
  try {
    const date = new Date(ms);
    if (Number.isNaN(date.getTime())) return '—';
    return date.toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
  } catch {
    return '—';
  }
}

/** Seconds of a WAV of `bytes` bytes at the given bit depth, allowing for its header. */
export function estimatePackSampleSeconds(
  bytes: number,
  rate: number,
  channels: number,
  bitDepth = 16,
): number {
  const bytesPerSample = Math.ceil(bitDepth / 8);
  if (!rate || !channels || !(bytesPerSample > 0)) return 0;
  return Math.max(0, bytes - 88) / (rate * channels * bytesPerSample);
}

/** Seconds of a pack sample: from its WAV's own header when the bytes are here, else estimated. */
export function packSampleSeconds(sample: PackSample): number {
  const header = sample.audioData.length > 0 ? parseWavHeader(sample.audioData) : null;
  if (header) {
    const frameBytes = header.channels * Math.ceil(header.bitsPerSample / 8);
    const dataBytes = Math.min(header.dataEnd, sample.audioData.length) - header.dataStart;
    if (frameBytes > 0 && header.sampleRate > 0)
      return Math.max(0, Math.floor(dataBytes / frameBytes)) / header.sampleRate;
  }
  const bytes = sample.audioData.length || (sample.audioByteLength ?? 0);
  return estimatePackSampleSeconds(bytes, sample.sampleRate, sample.channels, sample.bitDepth);
}

export function formatPackDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '—';
  if (seconds < 1) return `${Math.round(seconds * 1000)} ms`;
  if (seconds < 60) return `${seconds.toFixed(1)} s`;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export const sizeText = (bytes: number) => (bytes > 0 ? formatBytes(bytes) : '0 B');

export const sampleCountText = (n: number) => `${n} ${n === 1 ? 'sample' : 'samples'}`;

export function sampleDetailLine(sample: PackSample): string {
  const bytes = sample.audioData.length || (sample.audioByteLength ?? 0);
  const duration = formatPackDuration(packSampleSeconds(sample));
  return `${sample.sampleRate / 1000}kHz • ${sample.channels}ch • ${sample.bitDepth}bit • ${duration} • ${sizeText(bytes)}`;
}

/** Every tag of every pack, once, in the reader's alphabetical order. */
export function packTagChoices(packs: SamplePackSummary[]): string[] {
  const tags = new Set(packs.flatMap((p) => p.tags ?? []));
  return [...tags].sort((a, b) => a.localeCompare(b));
}

export function filterPacksByTags(
  packs: SamplePackSummary[],
  chosen: string[],
): SamplePackSummary[] {
  if (chosen.length === 0) return packs;
  return packs.filter((p) => (p.tags ?? []).some((t) => chosen.includes(t)));
}

/** Trimmed, without empty ones, each once where it first appears. */
export function normaliseTags(tags: string[]): string[] {
  const kept: string[] = [];
  for (const tag of tags.map((t) => t.trim())) {
    if (tag && !kept.includes(tag)) kept.push(tag);
  }
  return kept;
}

export function libraryWarningText(packs: SamplePackSummary[]): string | null {
  const total = packs.reduce((sum, p) => sum + p.totalBytes, 0);
  if (total <= PACK_LIBRARY_WARN_BYTES) return null;
  return `Your packs total ${sizeText(total)} — above the 500.0 MB comfort threshold. Consider deleting packs you no longer need to keep the app snappy.`;
}

/** The row to focus after an arrow key: no wrap, and from nothing to either end. */
export function nextFocusIndex(current: number, count: number, key: 'up' | 'down'): number {
  if (count === 0) return -1;
  if (current < 0) return key === 'down' ? 0 : count - 1;
  return key === 'down' ? Math.min(count - 1, current + 1) : Math.max(0, current - 1);
}
