// A finished split as the splitter shows it: the service's answer named after the song, each
// stem with its job file, and whether leaving it would lose anything.
import { stemsBaseName } from './naming';
import type { SeparationResult, StemsResult } from './types';

export function buildStemsResult(
  answer: SeparationResult,
  sourceName: string,
  bitDepth: 16 | 24,
  jobId: string,
  now = Date.now(),
): StemsResult {
  const name = stemsBaseName(sourceName) || stemsBaseName(answer.source_name);
  return {
    sourceName: name,
    jobId,
    model: answer.model,
    durationSeconds: answer.duration_seconds,
    completedAt: now,
    bitDepth,
    packId: null,
    packName: null,
    stems: answer.stems.map((s) => ({
      key: s.key,
      name: `${name} (${s.key ? s.key[0].toUpperCase() + s.key.slice(1) : s.key})`,
      cachePath: s.path,
      entryId: null,
    })),
    librarySaveError: null,
    ...(answer.source_path !== undefined ? { sourcePath: answer.source_path } : {}),
  };
}

/** Every stem of the result is in its library pack: leaving it loses nothing. */
export const isSavedToLibrary = (result: StemsResult) =>
  !!result.packId && result.librarySaveError === null;
