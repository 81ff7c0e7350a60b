// Test support: the table of hostile archives every reader of outside archives is run on
// (flipped bits, cut-off files, bombs, doubled members, huge unused members, lying sizes,
// damaged tars, empty sounds), each with what the readers must answer and how many bytes they
// may inflate. The archives are made here from the formats' layouts with fflate's writer and
// the emulator's tar writer, not with the program's own writers.
import { Deflate, deflateSync, zipSync, type Zippable } from 'fflate';
import { concatBytes } from '../../audio/testing/riffBuilder';
import { writeTar } from '../device-emulator';
import {
  BACKUP_INCOMPLETE,
  backupMembers,
  type HostileArchive,
  IMPORT_INCOMPLETE,
  NOTHING_ADDED,
  NOTHING_WRITTEN,
  pcmOf,
  projectTar,
  SOUND,
  text,
  wavOf,
  withHeaderBytes,
} from './backupFixture';
import { lastAnswerRows } from './hostileLastAnswers';
import {
  joinZip,
  splitZip,
  withHiddenDirectory,
  withMemberName,
  withSharedRecords,
} from './zipLayout';

export {
  type Answer,
  backupMembers,
  type HostileArchive,
  PROJECT_TAR,
  pcmOf,
  projectTar,
  SOUND,
  wavOf,
} from './backupFixture';

const MIB = 1024 * 1024;
/** What one member may overshoot its bound by before the reader stops it (1 KiB steps). */
const STEP_SLACK = 1.1 * MIB;
/** Every reader's refusal of an archive the ZIP reader finds malformed, for `why`. */
const malformed = (why: string) => ({
  backup: {
    refusal: `This backup file is malformed (${why}), so it cannot be read safely. Nothing was changed on the device. Use another copy of the backup.`,
  },
  projectImport: {
    refusal: `This backup file is malformed (${why}), so it cannot be read safely. ${NOTHING_ADDED} Use another copy of the backup.`,
  },
  pack: {
    refusal: `That zip is malformed (${why}), so it cannot be read safely. Nothing was imported.`,
  },
  inflateBound: 0,
  allocationBound: 0,
});

function lastIndexOf(bytes: Uint8Array, ascii: string): number {
  return new TextDecoder('latin1').decode(bytes).lastIndexOf(ascii);
}

/** The central directory entry of `name` (its name is the last occurrence in the file). */
function centralEntry(bytes: Uint8Array, name: string): number {
  const at = lastIndexOf(bytes, name) - 46;
  if (new DataView(bytes.buffer, bytes.byteOffset).getUint32(at, true) !== 0x02014b50) {
    throw new Error(`no central entry for ${name}`);
  }
  return at;
}

function declareSize(bytes: Uint8Array, name: string, size: number): Uint8Array {
  const out = bytes.slice();
  new DataView(out.buffer).setUint32(centralEntry(out, name) + 24, size, true);
  return out;
}

/** A deflate stream of `megabytes` MiB of zeros, made a MiB at a time. */
export function deflatedZeros(megabytes: number): Uint8Array {
  const parts: Uint8Array[] = [];
  const deflate = new Deflate({ level: 9 }, (chunk) => parts.push(chunk));
  const block = new Uint8Array(MIB);
  for (let i = 0; i < megabytes; i++) deflate.push(block, i === megabytes - 1);
  return concatBytes(parts);
}

/**
 * A ZIP header for one deflated member: the local one (`central` false) or its central
 * directory entry, with `declared` as the inflated size and no CRC-32.
 */
function memberHeader(central: boolean, name: Uint8Array, stored: number, declared: number) {
  const fixed = central ? 46 : 30;
  const header = new Uint8Array(fixed + name.length);
  const view = new DataView(header.buffer);
  const shift = central ? 2 : 0; // the central entry has "version made by" in front
  view.setUint32(0, central ? 0x02014b50 : 0x04034b50, true);
  view.setUint16(8 + shift, 8, true); // DEFLATE
  view.setUint32(18 + shift, stored, true);
  view.setUint32(22 + shift, declared, true);
  view.setUint16(26 + shift, name.length, true);
  header.set(name, fixed);
  return { header, view };
}

/**
 * `zip` with one more member `name` whose data is the deflate `stream`, declaring `declared`
 * inflated bytes: the original members, the new one, the original central directory with the
 * new entry after it, and an end record counting one more.
 */
export function withMember(
  zip: Uint8Array,
  name: string,
  stream: Uint8Array,
  declared: number,
): Uint8Array {
  const nameBytes = new TextEncoder().encode(name);
  const view = new DataView(zip.buffer, zip.byteOffset);
  const end = zip.length - 22;
  const count = view.getUint16(end + 10, true);
  const directoryStart = view.getUint32(end + 16, true);
  const head = zip.subarray(0, directoryStart);
  const directory = zip.subarray(directoryStart, end);
  const local = memberHeader(false, nameBytes, stream.length, declared).header;
  const central = memberHeader(true, nameBytes, stream.length, declared);
  central.view.setUint32(42, head.length, true);
  const tail = new Uint8Array(22);
  const tv = new DataView(tail.buffer);
  tv.setUint32(0, 0x06054b50, true);
  tv.setUint16(8, count + 1, true);
  tv.setUint16(10, count + 1, true);
  tv.setUint32(12, directory.length + central.header.length, true);
  tv.setUint32(16, head.length + local.length + stream.length, true);
  return concatBytes([head, local, stream, directory, central.header, tail]);
}

/** The table. Sizes are kept small except where size is the point. */
export function hostileArchives(): HostileArchive[] {
  const sound = wavOf(pcmOf(2));
  const meta = zipSync(backupMembers());
  const metadataBytes = 4096;
  const rows: HostileArchive[] = [];

  // One flipped bit in the stored sound's data.
  {
    const bytes = zipSync(backupMembers());
    const at = new TextDecoder('latin1').decode(bytes).indexOf(SOUND) + SOUND.length + 1000;
    bytes[at] ^= 0x04;
    rows.push({
      name: 'one flipped bit in a sound',
      bytes,
      fileName: 'flip.pak',
      backup: {
        refusal: `The backup is damaged: ${SOUND} does not match its checksum. ${NOTHING_WRITTEN}`,
      },
      projectImport: {
        refusal: `The backup is damaged: ${SOUND} does not match its checksum. ${NOTHING_ADDED}`,
      },
      pack: { refusal: `That zip is damaged: ${SOUND} does not match its checksum.` },
      inflateBound: bytes.length,
    });
  }
  // Cut short, and without its end of central directory.
  for (const [name, cut] of [
    ['cut in the middle', (b: Uint8Array) => b.subarray(0, b.length >> 1)],
    ['no end of central directory', (b: Uint8Array) => b.subarray(0, b.length - 22)],
  ] as const) {
    rows.push({
      name,
      bytes: cut(meta),
      fileName: 'cut.pak',
      backup: { refusal: BACKUP_INCOMPLETE },
      projectImport: { refusal: IMPORT_INCOMPLETE },
      pack: {
        refusal:
          'That zip is incomplete or damaged (the archive ends before its central directory). Download or copy it again. Nothing was imported.',
      },
      inflateBound: 0,
    });
  }
  // A bomb: 16 MiB of zeros declared as 4 KiB, under a sound name every reader takes.
  rows.push({
    name: 'a zip bomb declared small',
    bytes: withMember(meta, '/sounds/003 bomb.wav', deflatedZeros(16), 4096),
    fileName: 'bomb.pak',
    backup: {
      refusal: `The backup is damaged: /sounds/003 bomb.wav inflates past its declared size. ${NOTHING_WRITTEN}`,
    },
    projectImport: { ok: true },
    pack: {
      refusal:
        'That zip is incomplete or damaged (/sounds/003 bomb.wav inflates past its declared size). Download or copy it again.',
    },
    inflateBound: metadataBytes + sound.length + projectTar().length + 4096 + STEP_SLACK,
  });
  // A member listed twice in the central directory.
  {
    const bytes = zipSync(backupMembers({ '/sounds/009 aaaaaaaa.wav': [sound, { level: 0 }] }));
    const at = centralEntry(bytes, '/sounds/009 aaaaaaaa.wav') + 46;
    bytes.set(new TextEncoder().encode(SOUND), at);
    rows.push({
      name: 'a member listed twice',
      bytes,
      fileName: 'twice.pak',
      backup: {
        refusal: `The backup is damaged: the archive lists ${SOUND} twice. ${NOTHING_WRITTEN}`,
      },
      projectImport: {
        refusal: `The backup is damaged: the archive lists ${SOUND} twice. ${NOTHING_ADDED}`,
      },
      pack: {
        refusal: `That zip is incomplete or damaged (the archive lists ${SOUND} twice). Download or copy it again. Nothing was imported.`,
      },
      inflateBound: 0,
    });
  }
  // A second end record in the comment, for a directory listing a sound the real one does
  // not: the archive reads two ways (the last end record's way holds only that sound).
  {
    const evil = '/sounds/004 evil.wav';
    const layout = splitZip(zipSync(backupMembers({ [evil]: [sound, { level: 0 }] })));
    const at = layout.records.findIndex((r) => new TextDecoder().decode(r.name) === evil);
    const why =
      'the archive has two end records, one in the comment of the other, so it reads two ways';
    rows.push({
      name: 'a second end record in the comment',
      bytes: withHiddenDirectory(layout, [at]),
      fileName: 'two-ways.pak',
      // The backup readers give damage that names no member their one text.
      backup: {
        refusal: 'This backup file is incomplete or damaged. Nothing was changed on the device.',
      },
      projectImport: { refusal: `This backup file is incomplete or damaged. ${NOTHING_ADDED}` },
      pack: {
        refusal: `That zip is incomplete or damaged (${why}). Download or copy it again. Nothing was imported.`,
      },
      inflateBound: 0,
    });
  }
  // A huge member no pad plays: 64 MiB of zeros in well under a MiB.
  rows.push({
    name: 'a huge member no pad plays',
    bytes: withMember(meta, '/extras/unused.bin', deflatedZeros(64), 64 * MIB),
    fileName: 'unused.pak',
    backup: { ok: true },
    slot2Bytes: 4000,
    projectImport: { ok: true },
    pack: { ok: true },
    inflateBound: metadataBytes + sound.length + projectTar().length,
  });
  // Sizes that lie: a sound declared past any device memory, and one declared short.
  rows.push({
    name: 'a sound declared larger than any device memory',
    bytes: declareSize(meta, SOUND, 200 * MIB),
    fileName: 'big.pak',
    backup: {
      refusal: `The backup is damaged: ${SOUND} is larger than anything a device can hold. ${NOTHING_WRITTEN}`,
    },
    projectImport: {
      refusal: `The backup is damaged: ${SOUND} is larger than anything a device can hold. ${NOTHING_ADDED}`,
    },
    pack: {
      refusal: `That zip is incomplete or damaged (${SOUND} does not match its declared size). Download or copy it again.`,
    },
    inflateBound: metadataBytes,
  });
  rows.push({
    name: 'a stored sound declared shorter than it is',
    bytes: declareSize(meta, SOUND, 100),
    fileName: 'short.pak',
    backup: {
      refusal: `The backup is damaged: ${SOUND} does not match its declared size. ${NOTHING_WRITTEN}`,
    },
    projectImport: {
      refusal: `The backup is damaged: ${SOUND} does not match its declared size. ${NOTHING_ADDED}`,
    },
    pack: {
      refusal: `That zip is incomplete or damaged (${SOUND} does not match its declared size). Download or copy it again.`,
    },
    inflateBound: metadataBytes + projectTar().length,
  });
  // Tars: a damaged header, and many members with no project file.
  {
    const tar = projectTar();
    tar[101] ^= 0x01;
    rows.push({
      name: 'a tar with a damaged header checksum',
      bytes: zipSync(backupMembers({}, tar)),
      fileName: 'tar.pak',
      backup: { ok: true },
      slot2Bytes: 4000,
      projectImport: {
        refusal: `The backup is damaged: /projects/P01.tar is not a project the device can read (the project archive is damaged: the header of "pads/" does not match its checksum). ${NOTHING_ADDED}`,
      },
      pack: { ok: true },
      inflateBound: metadataBytes + sound.length + tar.length,
    });
    const junk = writeTar(
      Array.from({ length: 3000 }, (_, i) => ({ name: `junk/${i}`, data: new Uint8Array(1) })),
    );
    rows.push({
      name: 'a tar of many members and no project file',
      bytes: zipSync(backupMembers({}, junk)),
      fileName: 'junk.pak',
      backup: { ok: true },
      projectImport: {
        refusal: `The backup is damaged: /projects/P01.tar is not a project the device can read (this file holds no EP project). ${NOTHING_ADDED}`,
      },
      pack: { ok: true },
      inflateBound: metadataBytes + sound.length + junk.length,
    });
  }
  // A sound whose data chunk is empty and last in its WAV: valid, and restored empty.
  {
    const empty = wavOf(new Uint8Array(0));
    const members = backupMembers({ [SOUND]: [empty, { level: 0 }] });
    rows.push({
      name: 'a zero-length data chunk at the end of a WAV',
      bytes: zipSync({
        ...members,
        '/manifest.json': [
          text({ deviceModel: 'EP-133', deviceSerial: 'S', type: 'full', sounds: [] }),
          { level: 0 },
        ],
      }),
      fileName: 'empty.pak',
      backup: { ok: true },
      slot2Bytes: 0,
      projectImport: { ok: true },
      pack: { ok: true },
      inflateBound: metadataBytes + empty.length + projectTar().length,
    });
  }
  rows.push(...boundedWorkRows(), ...lastAnswerRows());
  return rows;
}

/**
 * `tar` with the size field of the header at `headerAt` set to the octal text `octal`, its
 * checksum made to match, as a writer that lies about an entry would leave it.
 */
export function withDeclaredSize(tar: Uint8Array, headerAt: number, octal: string): Uint8Array {
  const field = new Uint8Array(12);
  field.set(new TextEncoder().encode(octal));
  return withHeaderBytes(tar, headerAt, [[124, field]]);
}

/**
 * Archives that would make a reader work far past their size: members sharing one local entry
 * or the directory's bytes, sizes no DEFLATE stream of that length can have, a size that lies
 * to the allocator, tars cut short, records nested past any real one, thousands of files for
 * one slot.
 */
function boundedWorkRows(): HostileArchive[] {
  const sound = wavOf(pcmOf(2));
  const tar = projectTar();
  const metadataBytes = 4096;
  const rows: HostileArchive[] = [];
  const base = zipSync(backupMembers());
  // Forty directory records naming one 8 MiB member: 320 MiB from well under a MiB.
  {
    const big = withMember(base, '/sounds/003 big.wav', deflatedZeros(8), 8 * MIB);
    const layout = splitZip(big);
    const at = layout.records.findIndex(
      (r) => new TextDecoder().decode(r.name) === '/sounds/003 big.wav',
    );
    rows.push({
      name: 'many directory records sharing one member',
      bytes: joinZip(withSharedRecords(layout, at, 40)),
      fileName: 'shared.pak',
      ...malformed('/sounds/003 big.wav and /sounds/003 big-1.wav share the same bytes'),
    });
  }
  // The last member's compressed size reaches into the central directory.
  {
    const layout = splitZip(base);
    layout.records[layout.records.length - 1].compressedSize += 40;
    rows.push({
      name: 'a member running into the central directory',
      bytes: joinZip(layout),
      fileName: 'overlap.pak',
      ...malformed('/projects/P01.tar overlaps the central directory'),
    });
  }
  // A sound's local header names another member than its directory record: it reads two ways.
  {
    const layout = splitZip(base);
    const at = layout.records.findIndex((r) =>
      new TextDecoder().decode(r.name).startsWith('/sounds/'),
    );
    const listed = new TextDecoder().decode(layout.records[at].name);
    const other = listed.replace('/sounds/', '/sounds/9');
    const lying = withMemberName(layout, at, new TextEncoder().encode(other), 0, new Uint8Array(0));
    lying.records[at] = { ...lying.records[at], name: layout.records[at].name };
    rows.push({
      name: 'a local header naming another member',
      bytes: joinZip(lying),
      fileName: 'two-names.pak',
      ...malformed(`the local header of ${listed} names ${other}`),
    });
  }
  // 128 bytes of archive declaring 2 GiB.
  {
    const stream = deflateSync(new Uint8Array(1024));
    rows.push({
      name: 'a tiny archive declaring 2 GiB',
      bytes: withMember(zipSync({}), SOUND, stream, 2 ** 31),
      fileName: 'tiny.pak',
      ...malformed(
        `${SOUND} declares 2147483648 bytes from ${stream.length} compressed bytes, more than DEFLATE can produce`,
      ),
    });
  }
  // The played sound declares 64 MiB over enough compressed bytes to be plausible, holds 1 MiB.
  {
    const members = backupMembers();
    delete members[SOUND];
    const padded = new Uint8Array(Math.ceil((64 * MIB) / 1032) + 1024);
    padded.set(deflatedZeros(1));
    rows.push({
      name: 'a sound whose declared size lies to the allocator',
      bytes: withMember(zipSync(members), SOUND, padded, 64 * MIB),
      fileName: 'liar.pak',
      backup: {
        refusal: `The backup is damaged: ${SOUND} is shorter than its declared size. ${NOTHING_WRITTEN}`,
      },
      projectImport: {
        refusal: `The backup is damaged: ${SOUND} is shorter than its declared size. ${NOTHING_ADDED}`,
      },
      pack: {
        refusal: `That zip is incomplete or damaged (${SOUND} is shorter than its declared size). Download or copy it again.`,
      },
      inflateBound: metadataBytes + tar.length + MIB,
      // Buffers grow with what arrives (at most four times the 1 MiB the stream holds in all),
      // never to the 64 MiB claimed.
      allocationBound: metadataBytes + tar.length + 4 * MIB,
    });
  }
  // Tars cut short: inside the first pad's data, and a first pad declaring 8 GiB.
  for (const [name, cut, detail] of [
    [
      'a project tar cut inside an entry',
      tar.subarray(0, 1030),
      '"pads/a/p01" declares 27 bytes, but only 6 follow',
    ],
    [
      'a project tar whose header declares 8 GiB',
      withDeclaredSize(tar, 512, '77777777777'),
      `"pads/a/p01" declares 8589934591 bytes, but only ${tar.length - 1024} follow`,
    ],
  ] as const) {
    rows.push({
      name,
      bytes: zipSync(backupMembers({}, cut)),
      fileName: 'cut.pak',
      // The backup reader hands tars on whole; a restore checks them before its first write.
      backup: { ok: true },
      slot2Bytes: 4000,
      projectImport: {
        refusal: `The backup is damaged: /projects/P01.tar is not a project the device can read (the project archive is damaged and cut short: ${detail}). ${NOTHING_ADDED}`,
      },
      pack: { ok: true },
      inflateBound: metadataBytes + sound.length + cut.length,
    });
  }
  // Both records nested a thousand levels deep, past the 64 any record may have.
  {
    const deep = new TextEncoder().encode('['.repeat(1000) + ']'.repeat(1000));
    rows.push({
      name: 'records nested a thousand levels deep',
      bytes: zipSync(backupMembers({ '/meta.json': deep, '/manifest.json': deep })),
      fileName: 'deep.pak',
      // The whole reader leaves the records out and reads the members by their names.
      backup: { ok: true },
      slot2Bytes: 4000,
      quickCheck: {
        refusal:
          'The backup is damaged: /meta.json nests deeper than 64 levels. Nothing was changed on the device.',
      },
      // The import checks the records first, as a restore's load does.
      projectImport: {
        refusal: `The backup is damaged: /meta.json nests deeper than 64 levels. ${NOTHING_ADDED}`,
      },
      pack: { ok: true },
      inflateBound: 2 * deep.length + sound.length + tar.length,
      jsonParseBound: 0,
    });
  }
  // Four thousand more files for slot 2.
  {
    const copies: Zippable = {};
    for (let i = 0; i < 4000; i++)
      copies[`/sounds/002 copy ${i}.wav`] = [wavOf(pcmOf(i, 2)), { level: 0 }];
    const claim = `slot 2 ("${SOUND}", "/sounds/002 copy 0.wav", "/sounds/002 copy 1.wav" and 3,998 more)`;
    rows.push({
      name: 'four thousand files for one slot',
      bytes: zipSync(backupMembers(copies)),
      fileName: 'copies.pak',
      backup: {
        refusal: `This backup holds more than one file for ${claim}, so it is not clear which one to restore. Nothing was loaded. Keep one file per slot (for example by taking a fresh backup) and load it again.`,
      },
      projectImport: {
        refusal: `This backup holds more than one file for ${claim}, so it is not clear which one to import. ${NOTHING_ADDED} Keep one file per slot (for example by taking a fresh backup) and import it again.`,
      },
      // A pack takes every audio file, whatever its name.
      pack: { ok: true },
      inflateBound: metadataBytes + tar.length + sound.length + 4000 * 46,
    });
  }
  return rows;
}
