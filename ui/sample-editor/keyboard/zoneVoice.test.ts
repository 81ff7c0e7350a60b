import { describe, expect, it } from 'vitest';
import { listOf, loadAction, stateWith } from '../state/testFixtures';
import { computeZoneFigures } from '../zones/zoneRanges';
import { releaseTail, voicePosition, zoneVoice } from './zoneVoice';

const voiceAt = (state: ReturnType<typeof listOf>, key: number) =>
  zoneVoice(state, computeZoneFigures(state).zoneMap.get(key));

describe('zone voices', () => {
  it('pitches by the distance from the root, the global pitch and 2x Speed', () => {
    const state = listOf('multisample', [48, 60]);
    expect(voiceAt(state, 60)?.rate).toBe(1);
    expect(voiceAt(state, 72)?.rate).toBeCloseTo(2);
    expect(voiceAt(state, 50)).toMatchObject({ fileIndex: 0 });
    expect(voiceAt(state, 50)?.rate).toBeCloseTo(2 ** (2 / 12));
    const shifted = {
      ...state,
      globalParams: { ...state.globalParams, pitch: -12, amplitude: 127 },
      outputSettings: { ...state.outputSettings, pitchShiftOctaves: 1 },
    };
    expect(voiceAt(shifted, 60)?.rate).toBeCloseTo(1);
    expect(voiceAt(shifted, 60)?.amplitude).toBe(100);
  });

  it('loops in loop mode over the span, or between the sample loop points', () => {
    const loop = stateWith('loop', loadAction('a.wav', { root: 60, seconds: 2 }));
    expect(voiceAt(loop, 60)?.loop).toEqual({ start: 0, end: 2 });
    const multi = listOf('multisample', [60]);
    const withLoop = {
      ...multi,
      multisampleFiles: [{ ...multi.multisampleFiles[0], loopStart: 0.25, loopEnd: 0.75 }],
    };
    expect(voiceAt(multi, 60)?.loop).toBeNull();
    expect(voiceAt(withLoop, 60)?.loop).toEqual({ start: 0.25, end: 0.75 });
  });

  it('kit mode and keys without audio play nothing', () => {
    expect(voiceAt(listOf('kit', [60, 61]), 60)).toBeNull();
    expect(voiceAt(stateWith('single'), 60)).toBeNull();
  });

  it('positions wrap inside the loop and stop at the end of a one-shot', () => {
    const looped = { rate: 2, start: 0, end: 4, loop: { start: 1, end: 3 } };
    expect([0.25, 1, 1.5, 2].map((t) => voicePosition(looped, t))).toEqual([0.5, 2, 1, 2]);
    expect(voicePosition({ rate: 1, start: 0.5, end: 1, loop: null }, 3)).toBe(1);
    expect([releaseTail(0), releaseTail(255)]).toEqual([0.15, 8]);
  });
});
