// Test support: a catalogue pack and the service's status for it, and a finished split whose
// stem files sit in the fake desktop's job folder.
import { byteAnswerOf } from '../host';
import type { StemsCatalogueModel, StemsModelStatus, StemsResult } from './types';
import { computeWavPeaks, wavLayoutOf } from './wav';

export const catalogueModel: StemsCatalogueModel = {
  id: 'htdemucs-4s',
  label: '4-Stem Splitter Pack',
  description: 'd',
  stems: ['drums', 'bass', 'other', 'vocals'],
  sizeBytes: 1000,
  sha256: 'ab',
  originUrl: 'https://example.invalid/p.bin',
  originLabel: 'o',
  acceptanceVersion: 1,
  licence: { name: 'L', version: 'v1', text: 't' },
};
export const modelStatus = (state: 'present' | 'absent'): StemsModelStatus => ({
  sidecar_available: true,
  models: [
    {
      name: catalogueModel.id,
      state,
      size_bytes: 1000,
      matches_catalogue: state === 'present',
      catalogue: catalogueModel,
    },
  ],
});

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

/**
 * The stem service's two readers of stem files over the fake desktop's files: the layout and
 * peak columns (as the service computes them, by the page's own rules) and pieces.
 */
export function installStemFileCommands(desktop: {
  host: { handle(name: string, command: (args: Record<string, unknown>) => unknown): void };
  files: Map<string, Uint8Array>;
}): { pieces: { path: string; offset: number; length: number }[] } {
  const pieces: { path: string; offset: number; length: number }[] = [];
  const need = (path: string) => {
    const bytes = desktop.files.get(path);
    if (!bytes) throw { kind: 'not-found', message: `Failed to read file '${path}': not found` };
    return bytes;
  };
  desktop.host.handle('stems_stem_peaks', (a) => {
    const bytes = need(String(a.path));
    const peaks = computeWavPeaks(bytes, Number(a.columns)).map((c) => [c.min, c.max]);
    return { ...wavLayoutOf(bytes), peaks };
  });
  desktop.host.handle('stems_read_stem', (a) => {
    const path = String(a.path);
    const offset = Number(a.offset);
    const length = Number(a.length);
    if (length > 4 * 1024 * 1024) throw { kind: 'malformed', message: 'length at most 4194304' };
    pieces.push({ path, offset, length });
    return byteAnswerOf(need(path).subarray(offset, offset + length));
  });
  return { pieces };
}
