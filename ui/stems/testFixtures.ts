// Test support: a catalogue pack and the service's status for it, and a finished split whose
// stem files sit in the fake desktop's job folder.
import type { StemsCatalogueModel, StemsModelStatus, StemsResult } from './types';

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
