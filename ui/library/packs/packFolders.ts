// Pack audio on disk: one folder per pack under the app data's "sample-packs", one WAV
// file per sample. Without an app data folder (a plain browser) audio stays in the record.
import { joinPath, LIBRARY_ROOTS, resolveStoredDir } from '../../core';
import { newRecordFolderName, RecordFolders } from '../recordFolders';
import { isSafePackId, safeIdOrNew, type PackSample, type SamplePack } from './packTypes';

export const packFolders = new RecordFolders({
  root: LIBRARY_ROOTS.samplePacks,
  tag: '[SamplePacks]',
  noun: 'pack',
  failureLevel: 'warn',
});

export function sampleFilePath(root: string, dataDir: string, sampleId: string): string {
  if (!isSafePackId(sampleId)) throw new Error(`Refusing sample id "${sampleId}" as a file name`);
  return joinPath(resolveStoredDir(root, dataDir), `${sampleId}.wav`);
}

/** A fresh folder name for a pack; an id unfit for a path gets a random stand-in. */
export function newPackFolderName(packId: string): string {
  return newRecordFolderName(safeIdOrNew(packId));
}

/**
 * Writes every sample's audio into a new folder and gives back the record that points at
 * it. On any failure the new folder is removed and the first error is raised.
 */
export async function spillPackToFiles(pack: SamplePack): Promise<SamplePack> {
  const folder = await packFolders.folder();
  if (!folder) return pack;
  const dataDir = newPackFolderName(pack.id);
  const samples = pack.samples.map((s) => ({ ...s, id: safeIdOrNew(s.id) }));
  try {
    await folder.io.mkdir(resolveStoredDir(folder.root, dataDir));
    for (const sample of samples) {
      await folder.io.writeFile(sampleFilePath(folder.root, dataDir, sample.id), sample.audioData);
    }
  } catch (error) {
    await removePackFolder(dataDir);
    throw error;
  }
  return {
    ...pack,
    dataDir,
    samples: samples.map((s) => ({
      ...s,
      audioData: new Uint8Array(0),
      audioByteLength: s.audioData.length,
    })),
  };
}

/** Where a sample's audio lies on disk, or null where it stays in the record (a plain browser). */
export async function sampleAudioFile(
  pack: SamplePack,
  sample: PackSample,
): Promise<string | null> {
  const folder = await packFolders.folder();
  if (!pack.dataDir || !folder) return null;
  return sampleFilePath(folder.root, pack.dataDir, sample.id);
}

export async function loadSampleAudio(pack: SamplePack, sample: PackSample): Promise<PackSample> {
  const folder = await packFolders.folder();
  if (!pack.dataDir || !folder) return sample;
  const audioData = await folder.io.readFile(sampleFilePath(folder.root, pack.dataDir, sample.id));
  return { ...sample, audioData };
}

export async function loadSpilledPack(pack: SamplePack): Promise<SamplePack> {
  if (!pack.dataDir || !(await packFolders.folder())) return pack;
  const samples = await Promise.all(pack.samples.map((s) => loadSampleAudio(pack, s)));
  return { ...pack, samples };
}

/** Removes a pack folder; a failure is only logged, so callers' outcomes stand. */
export function removePackFolder(dataDir: string | undefined): Promise<void> {
  return packFolders.remove(dataDir);
}
