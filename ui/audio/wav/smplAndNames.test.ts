import { describe, expect, it } from 'vitest';
import { chunk, fmtChunk, dataChunk, riffWave, smplChunkBytes } from '../testing/riffBuilder';
import { sanitiseDeviceFileName, stripSlotPrefix } from './deviceNames';
import { readSmplChunk } from './smplChunk';

const fmt = fmtChunk({ channels: 1, sampleRate: 44100, bitsPerSample: 16 });
const data = dataChunk(new Uint8Array(4));

describe('readSmplChunk', () => {
  it.each([
    [
      'no smpl chunk',
      riffWave([fmt, data]),
      { midiNote: -1, loopStartFrames: -1, loopEndFrames: -1, hasLoopData: false },
    ],
    [
      'a unity note and no loops',
      riffWave([fmt, smplChunkBytes(64), data]),
      { midiNote: 64, hasLoopData: false },
    ],
    [
      'the first of two loops',
      riffWave([
        fmt,
        smplChunkBytes(48, [
          [100, 900],
          [5, 6],
        ]),
        data,
      ]),
      { midiNote: 48, loopStartFrames: 100, loopEndFrames: 900, hasLoopData: true },
    ],
    [
      'a smpl chunk after the data chunk',
      riffWave([fmt, data, smplChunkBytes(70, [[1, 2]])]),
      { midiNote: 70, hasLoopData: true },
    ],
    [
      'a loop count with its record cut off',
      riffWave([fmt, smplChunkBytes(60, [[1, 2]])]).subarray(0, 12 + 24 + 8 + 40),
      { midiNote: 60, hasLoopData: false },
    ],
    [
      'a non-RIFF file',
      Uint8Array.from('RIFX....WAVE', (ch) => ch.charCodeAt(0)),
      { midiNote: -1 },
    ],
    [
      'a unity note past the end',
      riffWave([chunk({ id: 'smpl', data: new Uint8Array(8), declaredSize: 36 })]),
      { midiNote: -1 },
    ],
  ])('%s', (_name, bytes, expected) => {
    expect(readSmplChunk(bytes)).toMatchObject(expected);
  });
});

describe('device names', () => {
  it.each([
    ['001 kick', 'kick'],
    ['12_snare', 'snare'],
    ['7-- hat', 'hat'],
    ['001 ', '001 '],
    ['808', '808'],
    ['kick 001', 'kick 001'],
  ])('stripSlotPrefix(%j) is %j', (input, expected) => {
    expect(stripSlotPrefix(input)).toBe(expected);
  });

  it.each([
    ['Kick (hard).wav', 'Kick hard'],
    ['my.sample.v2.aiff', 'mysamplev2'],
    ['né_ça-ok.wav', 'n_a-ok'],
    ['x'.repeat(60) + '.wav', 'x'.repeat(54)],
  ])('sanitiseDeviceFileName(%j) is %j', (input, expected) => {
    expect(sanitiseDeviceFileName(input)).toBe(expected);
  });
});
