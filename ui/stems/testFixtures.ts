// Test support: a finished split whose stem files sit in the fake desktop's job folder.
import type { StemsResult } from './types';

export function resultWithJobFiles(
  files: Map<string, Uint8Array>,
  keys: string[],
  wav: (seed: number) => Uint8Array,
  extra: Partial<StemsResult> = {},
): StemsResult {
  return {
    sourceName: 'Song',
    jobId: 'job1',
    model: 'htdemucs-4s',
    durationSeconds: 1,
    completedAt: 0,
    bitDepth: 16,
    packId: null,
    packName: null,
    librarySaveError: null,
    stems: keys.map((key, i) => {
      const path = `/data/cache/stems/job1/${key}.wav`;
      files.set(path, wav(i + 1));
      return {
        key,
        name: `Song (${key[0].toUpperCase()}${key.slice(1)})`,
        cachePath: path,
        entryId: null,
      };
    }),
    ...extra,
  };
}
