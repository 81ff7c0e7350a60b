// The WAV samples an archive-based patch names: each name is looked up in the archive
// under the places the format allows, and each archive entry is decoded at most once, so
// a thousand regions naming one file cost one decode.
import { readZipEntries, type ZipEntryInfo } from '../../core';
import { type WavAssetInfo, parseWavAsset } from './wavAsset';

export type SampleFiles = { ok: true; lookup: SampleLookup } | { ok: false; error: string };

export interface SampleLookup {
  /** The decoded WAV of the first candidate name the archive holds, or undefined. */
  sample(candidates: readonly string[]): WavAssetInfo | undefined;
}

/**
 * Inflates only the entries some candidate list names (directories never), then answers
 * lookups from them. `candidateLists` are the names each region may be found under, in
 * the order they are tried.
 */
export function readSampleFiles(
  bytes: Uint8Array,
  entries: readonly ZipEntryInfo[],
  candidateLists: readonly (readonly string[])[],
): SampleFiles {
  const present = new Set(entries.filter((e) => !e.name.endsWith('/')).map((e) => e.name));
  const wanted = new Set<string>();
  for (const candidates of candidateLists) {
    const found = candidates.find((name) => present.has(name));
    if (found !== undefined) wanted.add(found);
  }
  const zip = readZipEntries(bytes, (name) => wanted.has(name));
  if (!zip.ok) return zip;
  const decoded = new Map<string, WavAssetInfo | undefined>();
  return {
    ok: true,
    lookup: {
      sample(candidates) {
        const name = candidates.find((candidate) => zip.files.has(candidate));
        if (name === undefined) return undefined;
        if (!decoded.has(name)) {
          const wav = parseWavAsset(zip.files.get(name)!);
          decoded.set(name, wav.ok ? wav.value : undefined);
        }
        return decoded.get(name);
      },
    },
  };
}
