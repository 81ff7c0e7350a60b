// The marker editor's preview and saved points, in seconds from frames.
import { describe, expect, it } from 'vitest';
import { playheadFadeMs, previewNoteOptions, savedPoints } from './markerPreview';

const looped = { start: 4410, end: 44100, loopStart: 22050, loopEnd: 33075, loopEnabled: true };
const unlooped = { ...looped, loopEnabled: false };

describe('the marker preview', () => {
  it('plays the selection once, for its length', () => {
    expect(previewNoteOptions(looped, 44100, 'selection', {})).toMatchObject({
      startTime: 0.1,
      duration: 0.9,
      loopEnabled: false,
      pan: 0,
      attack: 0,
      release: 15,
    });
  });

  it('repeats the loop markers, or the whole selection while the loop is off', () => {
    expect(previewNoteOptions(looped, 44100, 'loop', { globalPan: -20 })).toMatchObject({
      duration: undefined,
      loopEnabled: true,
      loopStart: 0.5,
      loopEnd: 0.75,
      pan: -20,
    });
    expect(previewNoteOptions(unlooped, 44100, 'loop', {})).toMatchObject({
      loopStart: 0.1,
      loopEnd: 1,
    });
  });

  it('fades the playhead over the release, never under 150 ms', () => {
    expect(playheadFadeMs(0)).toBe(150);
    expect(playheadFadeMs(255)).toBe(8000);
    expect(playheadFadeMs()).toBeCloseTo((15 / 255) * 8000);
  });

  it.each([
    [looped, [0.1, 1, 0.5, 0.75]],
    [unlooped, [0.1, 1, -1, -1]],
  ])('saves the points in seconds, -1 for a loop that is off: %j', (markers, points) => {
    expect(savedPoints(markers, 44100)).toEqual(points);
  });
});
