import { describe, expect, it } from 'vitest';
import { NOT_AUDIO_REASON } from '../../audio';
import { collectDroppedFiles, planFileDrop, readDirectoryFiles } from './droppedFiles';

/** The slots every supported model has. */
const SLOTS = { first: 1, last: 999 };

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
    const leftOut: { filename: string; reason: string }[] = [];
    const files = await collectDroppedFiles(transfer as unknown as DataTransfer, leftOut);
    expect(files.map((f) => f.name)).toEqual(['a.wav', 'b.wav', 'c.AIF']);
    expect(leftOut).toEqual([{ filename: 'notes.txt', reason: NOT_AUDIO_REASON }]);
    expect((await readDirectoryFiles(drop)).length).toBe(3);
  });

  it('takes every format the audio input reads', async () => {
    const names = ['a.aifc', 'b.flac', 'c.ogg', 'd.opus', 'e.m4a', 'f.wave'];
    const transfer = { items: undefined, files: names.map(file) };
    const leftOut: { filename: string; reason: string }[] = [];
    expect(
      (await collectDroppedFiles(transfer as unknown as DataTransfer, leftOut)).map((f) => f.name),
    ).toEqual(names);
    expect(leftOut).toEqual([]);
  });

  it('uses the plain file list when the drop has no items', async () => {
    const transfer = { items: undefined, files: [file('z.mp3'), file('x.doc'), file('y.wav')] };
    expect(
      (await collectDroppedFiles(transfer as unknown as DataTransfer)).map((f) => f.name),
    ).toEqual(['y.wav', 'z.mp3']);
  });

  it.each([
    [
      [],
      10,
      true,
      'No supported audio files found. Supported: WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC)',
    ],
    [
      ['a.wav', 'b.wav', 'c.wav'],
      998,
      true,
      'Cannot upload 3 files starting at slot 998. Would exceed slot 999.',
    ],
    [['a.wav'], 10, false, 'Sounds folder not discovered. Please reload files first.'],
  ])('refuses %j on slot %i', (names, slot, known, error) => {
    expect(planFileDrop(names.map(file), slot, known, SLOTS)).toEqual({ error });
  });

  it('places the i-th file into slot + i, up to slot 999 exactly', () => {
    const plan = planFileDrop([file('a.wav'), file('b.wav')], 998, true, SLOTS);
    expect('items' in plan && plan.items.map((i) => [i.file.name, i.targetSlot])).toEqual([
      ['a.wav', 998],
      ['b.wav', 999],
    ]);
  });
});
