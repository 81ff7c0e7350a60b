// Test support: small projects whose pads reference given sound slots, and their samples.
import { buildPcm16Wav } from '../../audio';
import { writeTar as emulatorTar } from '../../testing/device-emulator';
import { padBytes, settingsBytes } from '../../project-codec/testing/projectFixtures';
import type { LibrarySample } from '../projects/libraryTypes';

export type PadRef = [group: 'a' | 'b' | 'c' | 'd', pad: number, soundId: number];

export function projectArchive(refs: PadRef[], padSize = 27): Uint8Array {
  return emulatorTar([
    { name: 'pads' },
    ...refs.map(([group, pad, soundId]) => ({
      name: `pads/${group}/p${String(pad).padStart(2, '0')}`,
      data: padBytes({ soundId, size: padSize }),
    })),
    { name: 'settings', data: settingsBytes(222, 120) },
  ]);
}

/** Distinct 16-bit PCM per seed, so digests differ between samples. */
export function pcm(seed: number, frames = 300): Uint8Array {
  const out = new Uint8Array(frames * 2);
  const view = new DataView(out.buffer);
  for (let i = 0; i < frames; i++)
    view.setInt16(i * 2, ((i * 37 + seed * 101) % 2000) - 1000, true);
  return out;
}

export function sampleFor(
  soundId: number,
  seed = soundId,
  extra: Partial<LibrarySample> = {},
): LibrarySample {
  return { soundId, wavData: buildPcm16Wav(pcm(seed), 46875, 1), name: `s${soundId}`, ...extra };
}
