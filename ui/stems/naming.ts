// Small naming, formatting and classification helpers of the stem splitter.

import { errorKind, type ErrorKind } from '../core';
import type { StemsCatalogueModel, StemsJob } from './types';

export const STEM_LABELS: Record<string, string> = {
  drums: 'Drums',
  bass: 'Bass',
  vocals: 'Vocals',
  other: 'Other',
  guitar: 'Guitar',
  piano: 'Piano',
};

/** The stems a pack writes, as its catalogue entry names them; none without an entry. */
export function stemKeysForModel(
  model: Pick<StemsCatalogueModel, 'stems'> | null | undefined,
): readonly string[] {
  return model?.stems ?? [];
}

const COUNT_WORDS: Record<number, string> = { 2: 'two', 4: 'four', 5: 'five', 6: 'six' };

/** "All four" or "All six" of the stem list's sentence; the digits past the words known. */
export function stemCountWord(count: number): string {
  return COUNT_WORDS[count] ?? String(count);
}

export function stemLabel(key: string): string {
  return STEM_LABELS[key] ?? (key ? key[0].toUpperCase() + key.slice(1) : key);
}

const MODEL_LABELS: Record<string, string> = {
  'htdemucs-4s-onnx': '4 stems, fast (drums, bass, vocals, other)',
  'htdemucs-4s': '4 stems, classic engine (drums, bass, vocals, other)',
  'htdemucs-6s': '6 stems (adds guitar and piano)',
};

export function stemsModelLabel(id: string): string {
  return MODEL_LABELS[id] ?? id;
}

export function stemsBaseName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? '';
  const dot = last.lastIndexOf('.');
  return dot > 0 ? last.slice(0, dot) : last;
}

export function formatStemsDuration(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

export function describeStemsError(value: unknown): string {
  if (value instanceof Error) return value.stack || `${value.name}: ${value.message}`;
  return String(value);
}

// Why a pack import or delete failed, for analytics only, from the kind the stem service
// named where the refusal happened; the user always reads the service's own text.
const REASONS: Partial<Record<ErrorKind, string>> = {
  'not-found': 'unrecognised',
  malformed: 'corrupt',
  'too-large': 'disk_space',
  busy: 'busy',
  io: 'io',
};

export function classifyStemsModelError(error: unknown): string {
  return REASONS[errorKind(error)] ?? 'other';
}

export function formatPackMegabytes(bytes: number): string {
  return `${Math.ceil(bytes / 1_000_000)}MB`;
}

/**
 * The time left, from the work done: the pace of the separating stage (pct gained since it
 * began over the time it took) applied to what is left, counted down from the last report.
 * Nothing while no separating work has been reported (a song of one chunk reports none until
 * it is done), so the estimate never climbs while the bar stands still.
 */
export function estimateSplitTimeLeft(
  job: Pick<StemsJob, 'pct' | 'startedAt' | 'workFrom' | 'workAt'>,
  now = Date.now(),
): string | null {
  const { pct, workFrom, workAt } = job;
  if (pct < 5 || now - job.startedAt < 5000) return null;
  if (!workFrom || !workAt || workAt.pct <= workFrom.pct || workAt.at <= workFrom.at) return null;
  const perMs = (workAt.pct - workFrom.pct) / (workAt.at - workFrom.at);
  const left = Math.max(0, ((100 - workAt.pct) / perMs - (now - workAt.at)) / 1000);
  if (left > 5400) return 'This could take a while';
  if (left > 90) return `About ${Math.round(left / 60)} minutes left`;
  if (left > 45) return 'About a minute left';
  return 'Less than a minute left';
}

const GB = 1_073_741_824;

export function formatStemsMeasurement(
  m: {
    elapsedMs: number;
    peakResidentBytes: number;
    runtime?: { engine: string; onnxThreads: number | null; totalMemoryBytes: number | null };
  },
  durationSeconds: number | null,
): string {
  const threads = m.runtime?.onnxThreads ?? '?';
  const total = m.runtime?.totalMemoryBytes;
  const device = total ? `${(total / GB).toFixed(2)} GB device` : '';
  const duration = durationSeconds == null ? '?' : durationSeconds.toFixed(0);
  return `${(m.elapsedMs / 1000).toFixed(1)} s for ${duration} s of audio, peak ${(
    m.peakResidentBytes / GB
  ).toFixed(2)} GB, ${m.runtime?.engine ?? ''} ${threads} threads ${device}`.trim();
}
