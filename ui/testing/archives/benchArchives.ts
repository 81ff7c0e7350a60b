// The archives the hostile bench hands the program: the rows of the hostile archive table that
// make a reader work past their size, and a few built at the size of the files first found to
// get past (a pack of 200 MiB samples sharing one entry, records nested a million deep, bare
// project tars cut short or declaring 8 GiB), each with the figures measured before the bounds.
import { zipSync } from 'fflate';
import {
  backupMembers,
  hostileArchives,
  projectTar,
  wavOf,
  withDeclaredSize,
} from './hostileArchives';
import { joinZip, splitZip, withSharedRecords } from './zipLayout';

export type Reader = 'pack' | 'backup' | 'projectImport';

export interface BenchArchive {
  name: string;
  bytes: Uint8Array;
  /** The file name it is handed over under; a pack import is given the same bytes as ".zip". */
  fileName: string;
  readers: Reader[];
  /** What the program did with a file of this kind before the bounds, per reader. */
  before?: Partial<Record<Reader, string>>;
}

const MIB = 1024 * 1024;
const OVERLAP_BEFORE = {
  pack: '205 KB pack: 2.0 GB written (10 x 209 MB), 3.0 GiB, 160 s',
  backup: '105 KB backup: 3.0 GiB, 20 s, wrong-cause refusal',
  projectImport: '52 KB archive: 2.3 GiB, 29 s, wrong-cause refusal',
};
const TAR_BEFORE = {
  projectImport: 'cut tar imported ("P02 has been added"); 8 GiB header: blank project',
};

/** The table's rows for overlapping members, lying sizes, cut tars, deep records, one slot. */
const TABLE_ROWS: Record<string, Partial<Record<Reader, string>> | undefined> = {
  'many directory records sharing one member': OVERLAP_BEFORE,
  'a member running into the central directory': undefined,
  'a tiny archive declaring 2 GiB': {
    pack: '114 B zip: page tried a 2 GiB buffer ("Array buffer allocation failed")',
  },
  'a sound whose declared size lies to the allocator': undefined,
  'a project tar cut inside an entry': TAR_BEFORE,
  'a project tar whose header declares 8 GiB': TAR_BEFORE,
  'records nested a thousand levels deep': undefined,
  'four thousand files for one slot': {
    backup: 'refused in 2.1 s with a 72,534-character text, 967 MiB',
  },
};

export function tableArchives(): BenchArchive[] {
  return hostileArchives()
    .filter((row) => row.name in TABLE_ROWS)
    .map((row, i) => ({
      name: row.name,
      bytes: row.bytes,
      fileName: `table-${i}-${row.fileName}`,
      readers: ['pack', 'backup', 'projectImport'],
      before: TABLE_ROWS[row.name],
    }));
}

/** A pack ZIP whose one 200 MiB WAV is named by ten directory records. */
function sharedSamplePack(): Uint8Array {
  const wav = wavOf(new Uint8Array(200 * MIB));
  const layout = splitZip(zipSync({ 'Kit/kick.wav': [wav, { level: 9 }] }));
  return joinZip(withSharedRecords(layout, 0, 9));
}

export function fullSizeArchives(): BenchArchive[] {
  const deep = new TextEncoder().encode('['.repeat(1_000_000) + ']'.repeat(1_000_000));
  const tar = projectTar();
  return [
    {
      name: 'pack: ten records sharing one 200 MiB sample',
      bytes: sharedSamplePack(),
      fileName: 'shared-samples.zip',
      readers: ['pack'],
      before: OVERLAP_BEFORE,
    },
    {
      name: 'backup: records nested a million deep',
      bytes: zipSync(backupMembers({ '/meta.json': deep, '/manifest.json': deep })),
      fileName: 'deep-million.pak',
      readers: ['backup', 'projectImport'],
      before: { backup: '4 KB backup accepted, "Restore to Project" offered' },
    },
    {
      name: 'bare project tar cut inside an entry',
      bytes: tar.subarray(0, 1030),
      fileName: 'cut.tar',
      readers: ['projectImport'],
      before: TAR_BEFORE,
    },
    {
      name: 'bare project tar whose header declares 8 GiB',
      bytes: withDeclaredSize(tar, 512, '77777777777'),
      fileName: 'eight-gib.tar',
      readers: ['projectImport'],
      before: TAR_BEFORE,
    },
  ];
}
