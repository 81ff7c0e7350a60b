import { describe, expect, it } from 'vitest';
import { commData } from '../audio/testing/aiffBuilder';
import { concatBytes } from '../audio/testing/riffBuilder';
import { addFilesToBatch } from './batchInstance';
import { createBatchStore } from './state/store';

const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const be32 = (value: number) => {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, value, false);
  return out;
};
const file = (bytes: Uint8Array, name: string) =>
  new File([bytes.slice().buffer as ArrayBuffer], name);
const chunk = (id: string, body: Uint8Array) => concatBytes([ascii(id), be32(body.length), body]);

// A 16-bit AIFF of the given frames and channels: the web view's decoder cannot read it.
function aiff(frames: number, channels: number, sampleRate: number): Uint8Array {
  const samples = new Uint8Array(frames * channels * 2).map((_, i) => (i * 37) & 0x7f);
  const body = concatBytes([
    ascii('AIFF'),
    chunk('COMM', commData({ channels, frames, bitDepth: 16, sampleRate })),
    chunk('SSND', concatBytes([be32(0), be32(0), samples])),
  ]);
  return concatBytes([ascii('FORM'), be32(body.length), body]);
}

describe('adding files to the batch', () => {
  it('reads AIFF with the program’s own reader and lists each file it could not add', async () => {
    const store = createBatchStore();
    const files = [
      file(aiff(22_050, 2, 44_100), 'pad.aif'),
      file(concatBytes([ascii('FORM'), be32(4), ascii('AIFF')]), 'empty.aiff'),
      file(aiff(4_800, 1, 48_000), 'kick.aiff'),
      file(ascii('not audio'), 'notes.wav'),
    ];
    await addFilesToBatch(files, undefined, store);
    const state = store.getState();
    expect(state.queue.map((i) => [i.filename, i.sampleRate, i.channels, i.duration])).toEqual([
      ['pad.aif', 44_100, 2, 0.5],
      ['kick.aiff', 48_000, 1, 0.1],
    ]);
    expect(state.rejectedFiles).toEqual([
      {
        filename: 'empty.aiff',
        reason: 'This AIFF could not be read (AIFF has no SSND). Save it again as WAV.',
      },
      {
        filename: 'notes.wav',
        reason:
          'Its contents are not audio in any format this program reads (WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC)): the file may be damaged, or not an audio file despite its name.',
      },
    ]);

    // The next addition replaces the list; clearing the queue empties it.
    await addFilesToBatch([file(aiff(100, 1, 22_050), 'hat.aif')], undefined, store);
    expect(store.getState().rejectedFiles).toEqual([]);
    await addFilesToBatch([file(ascii('x'), 'bad.wav')], undefined, store);
    expect(store.getState().rejectedFiles).toHaveLength(1);
    store.dispatch({ type: 'CLEAR_QUEUE' });
    expect(store.getState().rejectedFiles).toEqual([]);
  });
});
