// Test support: small projects whose pads reference given sound slots, and their samples.
import { buildPcm16Wav } from '../../audio';
import { writeTar as emulatorTar } from '../../testing/device-emulator';
import { padBytes, settingsBytes } from '../../project-codec/testing/projectFixtures';
import { crc32 } from '../../core';
import type { LibrarySample } from '../projects/libraryTypes';
import { addProject, updateProject } from '../projects/projectStore';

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

/**
 * A library project whose archive and sounds carry the checksums they were checked against, with
 * one byte of its stored archive or of one sound's audio changed afterwards (the record kept):
 * the copy a reader must refuse.
 */
export async function damagedLibraryCopy(
  name: string,
  refs: PadRef[],
  soundIds: number[],
  damaged: 'archive' | 'sound',
): Promise<{ id: string; tarData: Uint8Array }> {
  const tarData = projectArchive(refs);
  const samples = soundIds.map((soundId) => ({
    ...sampleFor(soundId),
    checkedChecksum: crc32(pcm(soundId)),
  }));
  const record = await addProject({
    name,
    bpm: 120,
    groups: [],
    tags: [],
    tarData,
    checkedChecksum: crc32(tarData),
    samples,
  });
  const flip = (bytes: Uint8Array, at: number) => {
    const copy = bytes.slice();
    copy[at] ^= 0x10;
    return copy;
  };
  // a byte of the first pad's record, past its header: the archive still reads
  if (damaged === 'archive') await updateProject(record.id, { tarData: flip(tarData, 1024 + 20) });
  else
    await updateProject(record.id, {
      samples: samples.map((s, i) =>
        i === 0 ? { ...s, wavData: flip(s.wavData, s.wavData.length - 5) } : s,
      ),
    });
  return { id: record.id, tarData };
}
