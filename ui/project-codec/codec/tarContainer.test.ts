import { describe, expect, it } from 'vitest';
import { writeTar as emulatorTar } from '../../testing/device-emulator';
import { pythonTarArchive, pythonTarList, type PythonTarMember } from '../testing/tarTools';
import { extractTar, TAR_BLOCK, TarReadError, type TarFailure } from './tarContainer';

const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 13) & 0xff);
const project = emulatorTar([
  { name: 'pads' },
  { name: 'pads/a/p01', data: bytes(27) },
  { name: 'settings', data: bytes(222) },
]);
/** Blocks before the end marker: a folder header, then a header and a data block per file. */
const endMarker = 1 + 2 + 2;

/** The first header with its size field set to `octal` and its checksum made to match. */
function declaring(octal: string): Uint8Array {
  const tar = project.slice();
  const at = TAR_BLOCK; // "pads/a/p01"
  tar.fill(0, at + 124, at + 136);
  tar.set(new TextEncoder().encode(octal), at + 124);
  tar.fill(0x20, at + 148, at + 156);
  let sum = 0;
  for (let i = at; i < at + TAR_BLOCK; i++) sum += tar[i];
  tar.set(new TextEncoder().encode(sum.toString(8).padStart(6, '0') + '\0 '), at + 148);
  return tar;
}

function failureOf(archive: Uint8Array): { kind: TarFailure; message: string } | null {
  try {
    extractTar(archive);
    return null;
  } catch (error) {
    if (!(error instanceof TarReadError)) throw error;
    return { kind: error.kind, message: error.message };
  }
}

describe('extractTar', () => {
  it('reads every entry up to the end marker', () => {
    expect(extractTar(project).map((e) => [e.name, e.buffer.length])).toEqual([
      ['pads/', 0],
      ['pads/a/p01', 27],
      ['settings', 222],
    ]);
    // One zero block is an end marker too.
    expect(extractTar(project.subarray(0, endMarker * TAR_BLOCK + TAR_BLOCK))).toHaveLength(3);
  });

  it.each<[string, Uint8Array, string]>([
    [
      'cut inside an entry',
      project.subarray(0, 4 * TAR_BLOCK + 100),
      'The project archive is damaged and cut short: "settings" declares 222 bytes, but only 100 follow.',
    ],
    [
      'cut between entries',
      project.subarray(0, 3 * TAR_BLOCK),
      'The project archive is damaged and cut short: it ends after "pads/a/p01", before its end marker.',
    ],
    [
      'cut inside a header',
      project.subarray(0, 3 * TAR_BLOCK + 200),
      'The project archive is damaged and cut short: it ends after "pads/a/p01", before its end marker.',
    ],
    [
      'cut before its end marker',
      project.subarray(0, endMarker * TAR_BLOCK),
      'The project archive is damaged and cut short: it ends after "settings", before its end marker.',
    ],
    [
      'a header declaring 8 GiB',
      declaring('77777777777'),
      'The project archive is damaged and cut short: "pads/a/p01" declares 8589934591 bytes, but only 2560 follow.',
    ],
    [
      'no bytes at all',
      new Uint8Array(0),
      'The project archive is damaged and cut short: it ends at byte 0, before its end marker.',
    ],
  ])('refuses an archive %s, naming where', (_, archive, message) => {
    expect(failureOf(archive)).toEqual({ kind: 'cut-short', message });
  });

  it('tells a damaged header from a cut one', () => {
    const damaged = project.slice();
    damaged[TAR_BLOCK + 3] ^= 1;
    expect(failureOf(damaged)?.kind).toBe('damaged');
  });

  // Headers written by Python's tarfile: sizes past octal in GNU's base-256 form, a negative
  // size in the same form, and links, which a device project never holds.
  const folder: PythonTarMember = { name: 'pads/', type: 'dir' };
  it.each<[string, PythonTarMember, TarFailure, string]>([
    [
      'a base-256 size of 2^62',
      { name: 'pads/a/p01', size: (2n ** 62n).toString() },
      'cut-short',
      'The project archive is damaged and cut short: "pads/a/p01" declares 4611686018427387904 bytes, but only 1024 follow.',
    ],
    [
      'a negative base-256 size',
      { name: 'pads/a/p01', size: -512 },
      'damaged',
      'The project archive is damaged: "pads/a/p01" declares a negative size (-512 bytes).',
    ],
    [
      'a symbolic link',
      { name: 'pads/a/p01', type: 'symlink', linkname: '../../etc/passwd' },
      'link',
      'The project archive holds a symbolic link: "pads/a/p01" points to "../../etc/passwd". A device project holds only files and folders.',
    ],
    [
      'a hard link',
      { name: 'pads/a/p02', type: 'hardlink', linkname: 'pads/a/p01' },
      'link',
      'The project archive holds a hard link: "pads/a/p02" points to "pads/a/p01". A device project holds only files and folders.',
    ],
  ])('refuses %s, never taking the entry as empty', (_, member, kind, message) => {
    expect(failureOf(pythonTarArchive([folder, member]))).toEqual({ kind, message });
  });

  it('refuses a size field that is no number', () => {
    expect(failureOf(declaring('12x4'))).toEqual({
      kind: 'damaged',
      message: 'The project archive is damaged: the size of "pads/a/p01" is not a number.',
    });
  });

  it('reads a small size written in base-256 as Python reads it', () => {
    const tar = project.slice();
    const at = TAR_BLOCK; // "pads/a/p01", 27 bytes
    tar.fill(0, at + 124, at + 136);
    tar[at + 124] = 0x80;
    tar[at + 135] = 27;
    tar.fill(0x20, at + 148, at + 156);
    let sum = 0;
    for (let i = at; i < at + TAR_BLOCK; i++) sum += tar[i];
    tar.set(new TextEncoder().encode(sum.toString(8).padStart(6, '0') + '\0 '), at + 148);
    const python = pythonTarList(tar).map((m) => [m.name, m.size, m.data]);
    const ours = extractTar(tar).map((e) => [
      e.name.replace(/\/$/, ''),
      e.buffer.length,
      e.typeflag === '5' ? null : Buffer.from(e.buffer).toString('hex'),
    ]);
    expect(python[1]).toEqual(['pads/a/p01', 27, Buffer.from(bytes(27)).toString('hex')]);
    expect(ours).toEqual(python);
  });
});
