import { describe, expect, it } from 'vitest';
import { batchSlots, deviceSampleName, extractPcm } from './pendingPlacement';

/** The slots every supported model has. */
const SLOTS = { first: 1, last: 999 };

const chunk = (id: string, payload: number[]) => {
  const size = payload.length;
  return [...id]
    .map((c) => c.charCodeAt(0))
    .concat([size & 0xff, size >> 8, 0, 0], payload, size & 1 ? [0] : []);
};
const wav = (...chunks: number[][]) =>
  new Uint8Array(
    [...'RIFF']
      .map((c) => c.charCodeAt(0))
      .concat(
        [0, 0, 0, 0],
        [...'WAVE'].map((c) => c.charCodeAt(0)),
        ...chunks,
      ),
  );

describe('pending placement', () => {
  it('takes the data chunk after an odd-sized chunk with its pad byte', () => {
    const bytes = wav(chunk('LIST', [1, 2, 3]), chunk('data', [9, 8, 7, 6]));
    expect(Array.from(extractPcm(bytes))).toEqual([9, 8, 7, 6]);
    expect(() => extractPcm(wav(chunk('fmt ', [1, 2])))).toThrow(
      'Could not extract PCM data from WAV file',
    );
  });

  it('strips a slot prefix and cuts the name to 16 characters', () => {
    expect(deviceSampleName('003 Kick Long Name Here')).toEqual({
      name: 'Kick Long Name H',
      shortened: true,
    });
    expect(deviceSampleName('Snare')).toEqual({ name: 'Snare', shortened: false });
  });

  it('passes over protected slots and stops at slot 999', () => {
    expect(batchSlots(10, 3, (s) => s === 11, SLOTS)).toEqual({
      slots: [10, 12, 13],
      skipped: [11],
      leftOver: 0,
    });
    expect(batchSlots(998, 4, () => false, SLOTS)).toEqual({
      slots: [998, 999],
      skipped: [],
      leftOver: 2,
    });
  });
});
