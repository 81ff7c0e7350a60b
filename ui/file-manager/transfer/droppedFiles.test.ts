import { describe, expect, it } from 'vitest';
import { collectDroppedFiles, planFileDrop, readDirectoryFiles } from './droppedFiles';

const file = (name: string) => new File([new Uint8Array(4)], name);
const fileEntry = (name: string) => ({
  isFile: true,
  isDirectory: false,
  name,
  file: (ok: (f: File) => void) => ok(file(name)),
});
// a folder whose reader hands out its entries in batches of two, then an empty batch
const folder = (name: string, entries: object[]) => ({
  isFile: false,
  isDirectory: true,
  name,
  createReader() {
    const left = [...entries];
    return { readEntries: (ok: (e: never[]) => void) => ok(left.splice(0, 2) as never[]) };
  },
});

describe('dropped files', () => {
  it('reads a folder recursively, keeps audio only and sorts by file name', async () => {
    const drop = folder('kit', [
      fileEntry('b.wav'),
      folder('sub', [fileEntry('a.wav')]),
      fileEntry('notes.txt'),
      fileEntry('c.AIF'),
    ]);
    const transfer = {
      items: [{ kind: 'file', webkitGetAsEntry: () => drop, getAsFile: () => null }],
      files: [],
    };
    const files = await collectDroppedFiles(transfer as unknown as DataTransfer);
    expect(files.map((f) => f.name)).toEqual(['a.wav', 'b.wav', 'c.AIF']);
    expect((await readDirectoryFiles(drop)).length).toBe(3);
  });

  it('uses the plain file list when the drop has no items', async () => {
    const transfer = { items: undefined, files: [file('z.mp3'), file('x.doc'), file('y.wav')] };
    expect(
      (await collectDroppedFiles(transfer as unknown as DataTransfer)).map((f) => f.name),
    ).toEqual(['y.wav', 'z.mp3']);
  });

  it.each([
    [[], 10, true, 'No supported audio files found. Supported: WAV, AIFF, MP3'],
    [
      ['a.wav', 'b.wav', 'c.wav'],
      998,
      true,
      'Cannot upload 3 files starting at slot 998. Would exceed slot 999.',
    ],
    [['a.wav'], 10, false, 'Sounds folder not discovered. Please reload files first.'],
  ])('refuses %j on slot %i', (names, slot, known, error) => {
    expect(planFileDrop(names.map(file), slot, known)).toEqual({ error });
  });

  it('places the i-th file into slot + i, up to slot 999 exactly', () => {
    const plan = planFileDrop([file('a.wav'), file('b.wav')], 998, true);
    expect('items' in plan && plan.items.map((i) => [i.file.name, i.targetSlot])).toEqual([
      ['a.wav', 998],
      ['b.wav', 999],
    ]);
  });
});
