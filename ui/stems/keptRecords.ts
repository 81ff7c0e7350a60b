// The splitter's records in the page's storage: the finished split kept across starts until it
// is saved or discarded, and the last result saved to the library. A storage failure (full,
// unavailable, unparsable) never stops the stems from working: such a record reads as none.
import type { StemsResult } from './types';

export const LAST_RESULT_KEY = 'tamblewick_stems_last_result';
/** The finished split on screen, with its job folder's paths, until it is saved or discarded. */
export const KEPT_RESULT_KEY = 'tamblewick_stems_kept_result';

export function readRecord(key: string): Record<string, unknown> | null {
  try {
    const text = localStorage.getItem(key);
    const parsed: unknown = text ? JSON.parse(text) : null;
    return parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function writeRecord(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    /* storage unavailable: the record is a convenience only */
  }
}

export function removeRecord(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    /* storage unavailable */
  }
}

// The service keeps the last finished job's folder across starts until the job is cleared;
// this record lets the next start show its stems again.
export function keepResult(result: StemsResult): void {
  writeRecord(KEPT_RESULT_KEY, { version: 1, result });
}

export function forgetKeptResult(jobId: string): void {
  const record = readRecord(KEPT_RESULT_KEY);
  const kept = record?.result as StemsResult | undefined;
  if (!record || kept?.jobId === jobId) removeRecord(KEPT_RESULT_KEY);
}

/** The kept result, when its record is readable. */
export function readKeptResult(): StemsResult | null {
  const record = readRecord(KEPT_RESULT_KEY);
  const kept = record?.result as StemsResult | undefined;
  if (
    record?.version !== 1 ||
    !kept ||
    typeof kept.jobId !== 'string' ||
    !Array.isArray(kept.stems)
  )
    return null;
  return kept;
}
