// Test support: the hostile table's rows about answers that were once untrue: a sound whose
// data chunk comes before its format chunk, tar sizes in base-256 form or negative, links in
// a project tar, ZIP64 sizes, archives nested in the archive, an end record counting none of
// the members it ends. Made from the formats' layouts, as the rest of the table.
import { zipSync } from 'fflate';
import { concatBytes } from '../../audio/testing/riffBuilder';
import { writeTar } from '../device-emulator';
import {
  BACKUP_INCOMPLETE,
  backupMembers,
  IMPORT_INCOMPLETE,
  NOTHING_ADDED,
  NOTHING_WRITTEN,
  pcmOf,
  PROJECT_TAR,
  projectTar,
  SOUND,
  wavOf,
  withHeaderBytes,
  type HostileArchive,
} from './backupFixture';
import { joinZip, splitZip, withEndCount, withZip64Fields, type ZipLayout } from './zipLayout';

const METADATA_BYTES = 4096;
const ascii = (text: string) => new TextEncoder().encode(text);

/** `wav` (a 44-byte-header WAV) with its data chunk moved in front of its format chunk. */
function dataBeforeFormat(wav: Uint8Array): Uint8Array {
  return concatBytes([wav.subarray(0, 12), wav.subarray(36), wav.subarray(12, 36)]);
}

/** A project tar whose first pad ("pads/a/p01", the header at 512) has these header bytes. */
function padHeaderWith(edits: ReadonlyArray<readonly [number, Uint8Array]>, tar = projectTar()) {
  return withHeaderBytes(tar, 512, edits);
}

/** A tar whose "pads/a/p01" is a link of `type` ('1' hard, '2' symbolic) to `target`. */
function linkTar(type: string, target: string): Uint8Array {
  const tar = writeTar([
    { name: 'pads' },
    { name: 'pads/a/p01', data: new Uint8Array(0) },
    { name: 'settings', data: new Uint8Array(222) },
  ]);
  return padHeaderWith([[156, ascii(type + target)]], tar);
}

/** The zip of the small valid backup, as records to lie about. */
const backupLayout = () => splitZip(zipSync(backupMembers()));
const soundRecord = (layout: ZipLayout) =>
  layout.records.findIndex((r) => new TextDecoder().decode(r.name) === SOUND);

const damagedEverywhere = (why: string) => ({
  backup: { refusal: BACKUP_INCOMPLETE },
  projectImport: { refusal: IMPORT_INCOMPLETE },
  pack: {
    refusal: `That zip is incomplete or damaged (${why}). Download or copy it again. Nothing was imported.`,
  },
  inflateBound: 0,
  allocationBound: 0,
});

export function lastAnswerRows(): HostileArchive[] {
  const sound = wavOf(pcmOf(2));
  const rows: HostileArchive[] = [];
  const tarLength = projectTar().length;
  const accepted = (inflated: number) => ({
    backup: { ok: true } as const,
    slot2Bytes: 4000,
    projectImport: { ok: true } as const,
    pack: { ok: true } as const,
    inflateBound: METADATA_BYTES + inflated,
  });

  // RIFF sets no chunk order: the sound reads the same with its data first.
  rows.push({
    name: 'a sound whose data chunk comes before its format chunk',
    bytes: zipSync(backupMembers({ [SOUND]: [dataBeforeFormat(sound), { level: 0 }] })),
    fileName: 'order.pak',
    ...accepted(sound.length + tarLength),
    packAudio: { ok: true },
  });

  // Project tars whose first pad declares a size no octal field holds, or none at all.
  const cutShort = (detail: string) =>
    `The project archive of P01 is damaged and cut short: ${detail}. ${NOTHING_ADDED}`;
  const base256 = new Uint8Array(12);
  base256[0] = 0x80;
  base256[4] = 0x40; // 2^62, big-endian in bytes 1-11
  const negative = new Uint8Array(12).fill(0xff);
  negative[10] = 0xfe;
  negative[11] = 0x00; // -512
  for (const [name, tar, refusal] of [
    [
      'a project tar whose pad declares 2^62 bytes in base-256',
      padHeaderWith([[124, base256]]),
      cutShort(
        `"pads/a/p01" declares 4611686018427387904 bytes, but only ${tarLength - 1024} follow`,
      ),
    ],
    [
      'a project tar whose pad declares a negative size',
      padHeaderWith([[124, negative]]),
      `The project archive of P01 is damaged: "pads/a/p01" declares a negative size (-512 bytes). ${NOTHING_ADDED}`,
    ],
    [
      'a project tar holding a symbolic link',
      linkTar('2', '../../etc/passwd'),
      `The project archive of P01 holds a symbolic link: "pads/a/p01" points to "../../etc/passwd". A device project holds only files and folders. ${NOTHING_ADDED}`,
    ],
    [
      'a project tar holding a hard link',
      linkTar('1', 'settings'),
      `The project archive of P01 holds a hard link: "pads/a/p01" points to "settings". A device project holds only files and folders. ${NOTHING_ADDED}`,
    ],
  ] as const) {
    rows.push({
      name,
      bytes: zipSync(backupMembers({}, tar)),
      fileName: 'tar.pak',
      // The backup reader hands tars on whole; a restore checks them before its first write.
      ...accepted(sound.length + tar.length),
      projectImport: { refusal },
    });
  }

  // ZIP64: the sound's sizes given in its ZIP64 field, and marked with no field to give them.
  {
    const layout = backupLayout();
    rows.push({
      name: 'a sound whose sizes are in its ZIP64 field',
      bytes: joinZip(withZip64Fields(layout, soundRecord(layout), ['size', 'compressedSize'])),
      fileName: 'zip64.pak',
      ...accepted(sound.length + tarLength),
    });
  }
  {
    const layout = backupLayout();
    const at = soundRecord(layout);
    layout.records[at] = { ...layout.records[at], size: 0xffffffff };
    rows.push({
      name: 'a sound marked ZIP64 with no ZIP64 field',
      bytes: joinZip(layout),
      fileName: 'zip64.pak',
      ...damagedEverywhere(`${SOUND} marks its sizes as ZIP64 but has no ZIP64 field giving them`),
      backup: {
        refusal: `The backup is damaged: ${SOUND} marks its sizes as ZIP64 but has no ZIP64 field giving them. ${NOTHING_WRITTEN}`,
      },
    });
  }

  // An archive inside the archive: no reader opens it; the pack reader names it.
  {
    const inner = zipSync({ 'x.wav': wavOf(pcmOf(3)) });
    rows.push({
      name: 'a zip nested in the archive',
      bytes: zipSync(backupMembers({ '/extras/more.zip': [inner, { level: 0 }] })),
      fileName: 'nested.pak',
      ...accepted(sound.length + tarLength),
      packLeftOut: ['/extras/more.zip', PROJECT_TAR],
    });
  }

  // An end record counting none of the members in front of it.
  rows.push({
    name: 'an end record counting no members',
    bytes: withEndCount(zipSync(backupMembers()), 0),
    fileName: 'zero.pak',
    ...damagedEverywhere(
      'the central directory does not match its end record, which lists 0 members',
    ),
  });
  return rows;
}
