// Test support: a fresh library database per test, a pack folder store that is absent (a
// plain browser) or backed by the fake desktop's in-memory files, and small WAV fixtures.
import { deleteDB } from 'idb';
import { createAppDataFolderStore, LIBRARY_ROOTS } from '../../core';
import { installFakeDesktop, type FakeDesktop } from '../../core/testing/fakeDesktop';
import { closeLibraryDatabaseForTests, LIBRARY_DB_NAME } from '../projects/libraryDatabase';
import { packFolders as packRecordFolders } from '../packs/packFolders';
import type { NewPackSample } from '../packs/packTypes';

export const PACKS_ROOT = '/data/app/sample-packs';

export async function freshLibraryDatabase(): Promise<void> {
  await closeLibraryDatabaseForTests();
  await deleteDB(LIBRARY_DB_NAME);
}

export function useBrowserPacks(): void {
  packRecordFolders.setStore({ get: async () => null });
}

export function useDesktopPacks(): FakeDesktop {
  const desktop = installFakeDesktop();
  packRecordFolders.setStore(createAppDataFolderStore(LIBRARY_ROOTS.samplePacks));
  return desktop;
}

export function packFolders(desktop: FakeDesktop): string[] {
  const prefix = `${PACKS_ROOT}/`;
  return [...desktop.dirs]
    .filter((d) => d.startsWith(prefix) && !d.slice(prefix.length).includes('/'))
    .map((d) => d.slice(prefix.length))
    .sort();
}

export function filesUnder(desktop: FakeDesktop, prefix = '/'): string[] {
  return [...desktop.files.keys()].filter((f) => f.startsWith(prefix)).sort();
}

/** A PCM WAV of `frames` frames of a ramp, so every sample's bytes differ. */
export function makeWav(frames: number, rate = 44100, bits = 16, channels = 1, seed = 1) {
  const bytesPerSample = bits / 8;
  const dataSize = frames * channels * bytesPerSample;
  const out = new Uint8Array(44 + dataSize);
  const view = new DataView(out.buffer);
  const ascii = (at: number, text: string) =>
    [...text].forEach((c, i) => (out[at + i] = c.charCodeAt(0)));
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + dataSize, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channels * bytesPerSample, true);
  view.setUint16(32, channels * bytesPerSample, true);
  view.setUint16(34, bits, true);
  ascii(36, 'data');
  view.setUint32(40, dataSize, true);
  for (let i = 44; i < out.length; i++) out[i] = (i * seed) & 0xff;
  return out;
}

export function packSample(name: string, overrides: Partial<NewPackSample> = {}): NewPackSample {
  return {
    name,
    audioData: makeWav(32, 44100, 16, 1, name.length + 1),
    sampleRate: 44100,
    bitDepth: 16,
    channels: 1,
    ...overrides,
  };
}
