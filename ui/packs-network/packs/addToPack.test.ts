import { UNRECOGNISED_REASON } from '../../audio';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import {
  addFilesToPack,
  leftOutText,
  NOT_AUDIO,
  PACK_FULL,
  PACK_TOO_LARGE,
  type OfferedFile,
} from './addToPack';
import { addSamplePack, getSamplePack } from '../../library';
import {
  freshLibraryDatabase,
  makeWav,
  packSample,
  useDesktopPacks,
} from '../../library/testing/packHarness';

const offered = (name: string, bytes: Uint8Array): OfferedFile => ({
  name,
  size: bytes.length,
  read: async () => bytes,
});

let desktop: FakeDesktop;
beforeEach(async () => {
  await freshLibraryDatabase();
  desktop = useDesktopPacks();
});
afterEach(() => desktop.uninstall());

const emptyPack = async () => (await addSamplePack({ name: 'Mine', samples: [] })).id;

describe('adding files from the computer to a pack', () => {
  it('fills an empty pack with every readable file, in order, and names each one left out', async () => {
    const packId = await emptyPack();
    const outcome = await addFilesToPack({
      packId,
      token: { cancelled: false },
      files: [
        offered('kick.wav', makeWav(40, 48000, 24, 2)),
        offered('notes.txt', new Uint8Array(10)),
        offered('broken.wav', new Uint8Array(12)),
        offered('snare.WAV', makeWav(20)),
      ],
    });
    expect(outcome).toEqual({
      added: 2,
      cancelled: false,
      leftOut: [
        { name: 'notes.txt', reason: NOT_AUDIO },
        { name: 'broken.wav', reason: UNRECOGNISED_REASON },
      ],
    });
    const pack = (await getSamplePack(packId))!;
    expect(pack.samples.map((s) => [s.name, s.sampleRate, s.bitDepth, s.channels])).toEqual([
      ['kick', 48000, 16, 2],
      ['snare', 44100, 16, 1],
    ]);
    expect(leftOutText(outcome.leftOut)).toBe(
      `notes.txt: ${NOT_AUDIO}.\nbroken.wav: ${UNRECOGNISED_REASON}`,
    );
  });

  it('leaves out a file longer than any device plays, saying so, and takes one at the limit', async () => {
    const packId = await emptyPack();
    const outcome = await addFilesToPack({
      packId,
      token: { cancelled: false },
      files: [
        offered('long.wav', makeWav(100 * 8000, 8000)),
        offered('edge.wav', makeWav(40 * 8000, 8000)),
      ],
    });
    expect(outcome).toEqual({
      added: 1,
      cancelled: false,
      leftOut: [
        {
          name: 'long.wav',
          reason: '100.0 s is longer than any supported device takes (at most 40 s).',
        },
      ],
    });
    expect((await getSamplePack(packId))!.samples.map((s) => s.name)).toEqual(['edge']);
  });

  it('keeps the samples already in the pack and adds after them', async () => {
    const { id } = await addSamplePack({ name: 'Drums', samples: [packSample('Hat')] });
    await addFilesToPack({
      packId: id,
      token: { cancelled: false },
      files: [offered('tom.wav', makeWav(8))],
    });
    expect((await getSamplePack(id))!.samples.map((s) => s.name)).toEqual(['Hat', 'tom']);
  });

  it.each([
    ['the size cap', { cap: 200 }, [PACK_TOO_LARGE]],
    [
      'the reader saying why',
      { read: async () => Promise.reject(new Error('FLAC is not read here')) },
      ['FLAC is not read here'],
    ],
  ])('leaves a file out for %s', async (_, options, reasons) => {
    const packId = await emptyPack();
    const outcome = await addFilesToPack({
      packId,
      token: { cancelled: false },
      files: [offered('long.wav', makeWav(200))],
      ...options,
    });
    expect(outcome.leftOut.map((f) => f.reason)).toEqual(reasons);
    expect((await getSamplePack(packId))!.samples).toEqual([]);
  });

  it('stops at 500 samples a pack', async () => {
    const { id } = await addSamplePack({
      name: 'Full',
      samples: Array.from({ length: 499 }, (_, i) => packSample(`s${i}`)),
    });
    const outcome = await addFilesToPack({
      packId: id,
      token: { cancelled: false },
      files: [offered('a.wav', makeWav(4)), offered('b.wav', makeWav(4))],
    });
    expect([outcome.added, outcome.leftOut]).toEqual([1, [{ name: 'b.wav', reason: PACK_FULL }]]);
  });

  it('a cancel stores what was read and tries no further file', async () => {
    const packId = await emptyPack();
    const token = { cancelled: false };
    let reads = 0;
    const file = (name: string): OfferedFile => ({
      name,
      size: 100,
      read: async () => {
        reads++;
        if (name === 'b.wav') token.cancelled = true;
        return makeWav(4);
      },
    });
    const outcome = await addFilesToPack({
      packId,
      token,
      files: ['a.wav', 'b.wav', 'c.wav'].map(file),
    });
    expect([outcome.added, outcome.cancelled, reads]).toEqual([2, true, 2]);
    expect((await getSamplePack(packId))!.samples.map((s) => s.name)).toEqual(['a', 'b']);
  });

  it('refuses a pack that is gone', async () => {
    await expect(
      addFilesToPack({ packId: 'nope', token: { cancelled: false }, files: [] }),
    ).rejects.toThrow('That pack is no longer in your library.');
  });
});
