// Row geometry that decides what a user sees: block widths, roll heights and ranges.
import { describe, expect, it } from 'vitest';
import type { PadLane, TimelineNoteEvent } from '../model/timelineEvents';
import {
  audibleSeconds,
  laneHeight,
  noteBlockWidth,
  noteLabel,
  pianoRollRange,
  pointsInRange,
} from './rowLayout';

const lane = (notes: number[]): PadLane => ({
  padAddress: 0,
  soundId: 1,
  soundName: 'x',
  midiNote: 60,
  events: notes.map((midiNote, i) => ({ midiNote, tick: i * 96 }) as TimelineNoteEvent),
});

describe('timeline row geometry', () => {
  it('sizes a note by its sound or duration, never past its clip and never under 4 px', () => {
    // 120 BPM, 80 px per beat: 1 s of sound is 2 beats = 160 px
    expect(noteBlockWidth({ tick: 0, duration: 96, clipEndTick: 384 }, 1, 120, 80)).toBe(160);
    expect(noteBlockWidth({ tick: 0, duration: 96, clipEndTick: 96 }, 1, 120, 80)).toBe(80);
    expect(noteBlockWidth({ tick: 0, duration: 1, clipEndTick: 384 }, 0, 120, 80)).toBe(4);
  });

  it('reads the audible length from the trim and the transposition', () => {
    const buffer = { duration: 2 };
    expect(audibleSeconds({ midiNote: 60, trimLength: 22050 }, buffer, 44100, 60)).toBe(0.5);
    expect(audibleSeconds({ midiNote: 72, trimStart: 44100 }, buffer, 44100, 60)).toBe(0.5);
    expect(audibleSeconds({ midiNote: 60 }, null, 44100, 60)).toBe(0);
  });

  it('gives two-note lanes a 120-px roll and one-note lanes 40 px', () => {
    expect(laneHeight(lane([60, 67]), true)).toBe(120);
    expect(laneHeight(lane([60, 60]), true)).toBe(40);
    expect(laneHeight(lane([60, 67]), false)).toBe(40);
  });

  it.each([
    ['a window inside the curve keeps one point either side', 400, 900, [384, 768, 1152]],
    ['a window at the start keeps its point and the next', 0, 100, [0, 384]],
    ['a window past the last point keeps only the last one', 5000, 6000, [1536]],
    ['a window between two points keeps both, so the line still crosses it', 390, 700, [384, 768]],
  ])('draws automation points near the window: %s', (_, startTick, endTick, ticks) => {
    const points = [0, 384, 768, 1152, 1536].map((tick) => ({ tick }));
    expect(pointsInRange(points, { startTick, endTick }).map((p) => p.tick)).toEqual(ticks);
  });

  it('limits a 40-px roll to 4 notes centred on the middle, and pads a small range by one', () => {
    expect(pianoRollRange([40, 80], 40)).toEqual([58, 61]);
    expect(pianoRollRange([60, 62], 120)).toEqual([59, 63]);
    expect(pianoRollRange([], 400)).toEqual([48, 72]);
  });

  it('names notes with sharps and C4 = 60', () => {
    expect([60, 61, 0].map(noteLabel)).toEqual(['C4', 'C#4', 'C-1']);
  });
});
