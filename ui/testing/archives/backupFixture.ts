// Test support: the small valid backup the hostile archive table lies about (records, one
// sound for slot 2, project P01), the shape of a table row, and the readers' closing words.
import type { Zippable } from 'fflate';
import { padBytes, settingsBytes } from '../../project-codec/testing/projectFixtures';
import { writeTar } from '../device-emulator';

/** Every reader's answer to one archive: accepted, or refused with this text. */
export type Answer = { ok: true } | { refusal: string };

export interface HostileArchive {
  name: string;
  /** The file as a user would hand it over. */
  bytes: Uint8Array;
  /** The file name it is imported under (".pak" or ".tar"). */
  fileName: string;
  backup: Answer;
  projectImport: Answer;
  pack: Answer;
  /** The most bytes any reader may inflate reading it. */
  inflateBound: number;
  /** The PCM bytes the backup reader must give slot 2 when it accepts the archive. */
  slot2Bytes?: number;
  /** The backup's quick check, where it answers otherwise than the whole reader. */
  quickCheck?: Answer;
  /** The most bytes of member buffers any reader may allocate (else twice `inflateBound`). */
  allocationBound?: number;
  /** The most characters of JSON any reader may hand the JSON parser. */
  jsonParseBound?: number;
  /** The members the pack ZIP reader names as left out, once it opens the archive (else the project tar). */
  packLeftOut?: string[];
  /** What reading each pack source as a pack sample answers, where the row is about audio. */
  packAudio?: Answer;
}

export const NOTHING_WRITTEN = 'Nothing was written to the device.';
export const NOTHING_ADDED = 'Nothing was added to the library.';
export const BACKUP_INCOMPLETE =
  'This backup file is incomplete or damaged. Nothing was changed on the device.';
export const IMPORT_INCOMPLETE = `This archive is incomplete or damaged. ${NOTHING_ADDED}`;
export const text = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

/** 16-bit mono PCM as a plain 44-byte-header WAV. */
export function wavOf(pcm: Uint8Array, rate = 46875): Uint8Array {
  const out = new Uint8Array(44 + pcm.length);
  const view = new DataView(out.buffer);
  out.set(new TextEncoder().encode('RIFF'), 0);
  view.setUint32(4, 36 + pcm.length, true);
  out.set(new TextEncoder().encode('WAVEfmt '), 8);
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  out.set(new TextEncoder().encode('data'), 36);
  view.setUint32(40, pcm.length, true);
  out.set(pcm, 44);
  return out;
}

export const pcmOf = (seed: number, bytes = 4000) =>
  Uint8Array.from({ length: bytes }, (_, i) => (i * 29 + seed * 7) & 0xff);

/** A project whose pad A1 plays sound 2. */
export function projectTar(): Uint8Array {
  return writeTar([
    { name: 'pads' },
    { name: 'pads/a/p01', data: padBytes({ soundId: 2, size: 27 }) },
    { name: 'settings', data: settingsBytes(222, 120) },
  ]);
}

export const SOUND = '/sounds/002 snarehat.wav';
/** The project tar every backup-shaped row holds: the pack ZIP reader names it as left out. */
export const PROJECT_TAR = '/projects/P01.tar';

/** A small valid full backup: records, one sound for slot 2, project P01, and `extra`. */
export function backupMembers(extra: Zippable = {}, tar = projectTar()): Zippable {
  return {
    '/meta.json': [
      text({ device_name: 'EP-133', generated_at: '2026-01-01T00:00:00.000Z' }),
      { level: 0 },
    ],
    '/manifest.json': [
      text({
        deviceModel: 'EP-133',
        deviceSerial: 'S',
        type: 'full',
        sounds: [
          { slot: 2, filename: '002 snarehat.wav', name: 'snarehat', size: 4000, metadata: null },
        ],
        totalSampleSize: 4000,
      }),
      { level: 0 },
    ],
    [SOUND]: [wavOf(pcmOf(2)), { level: 0 }],
    [PROJECT_TAR]: [tar, { level: 0 }],
    ...extra,
  };
}

/** `tar` with bytes of the header at `headerAt` replaced (offset, bytes), its checksum made good. */
export function withHeaderBytes(
  tar: Uint8Array,
  headerAt: number,
  edits: ReadonlyArray<readonly [number, Uint8Array]>,
): Uint8Array {
  const out = tar.slice();
  for (const [offset, bytes] of edits) out.set(bytes, headerAt + offset);
  out.fill(0x20, headerAt + 148, headerAt + 156);
  let sum = 0;
  for (let i = headerAt; i < headerAt + 512; i++) sum += out[i];
  out.set(new TextEncoder().encode(`${sum.toString(8).padStart(6, '0')}\0 `), headerAt + 148);
  return out;
}
