// Geometry of the timeline rows: note block widths, piano-roll note ranges, lane heights
// and which events are near enough to the visible range to draw.
import { midiNoteToName } from '../../audio';
import { ticksToPixels } from '../model/timelineMaths';
import type { PadLane, TimelineNoteEvent } from '../model/timelineEvents';
import type { MouseEvent } from 'react';

export const HEADER_WIDTH = 160;
export const RULER_HEIGHT = 40;
export const GROUP_ROW_HEIGHT = 60;
export const LANE_HEIGHT = 40;
export const ROLL_HEIGHT = 120;
export const AUTOMATION_LANE_HEIGHT = 32;
/** Short notes still get half a beat of width when deciding whether they are visible. */
export const MIN_VISIBLE_SPAN_TICKS = 192;

export interface TickRange {
  startTick: number;
  endTick: number;
}

export function noteLabel(note: number): string {
  return midiNoteToName(note, 'C4');
}

/** Seconds a note's sound lasts at its pitch: trimmed length, else the rest after the trim start. */
export function audibleSeconds(
  event: Pick<TimelineNoteEvent, 'trimStart' | 'trimLength' | 'midiNote'>,
  buffer: { duration: number } | null | undefined,
  nativeRate: number,
  rootNote: number,
): number {
  if (!buffer) return 0;
  const rate = nativeRate > 0 ? nativeRate : 44100;
  let seconds = buffer.duration;
  if (event.trimLength && event.trimLength > 0) seconds = event.trimLength / rate;
  else if (event.trimStart) seconds = Math.max(0, buffer.duration - event.trimStart / rate);
  return seconds / 2 ** ((event.midiNote - rootNote) / 12);
}

export function noteBlockWidth(
  event: Pick<TimelineNoteEvent, 'tick' | 'duration' | 'clipEndTick'>,
  soundSeconds: number,
  tempo: number,
  pixelsPerBeat: number,
): number {
  const soundWidth = soundSeconds * (tempo / 60) * pixelsPerBeat;
  const durationWidth = ticksToPixels(event.duration, pixelsPerBeat);
  const clipWidth = ticksToPixels(event.clipEndTick - event.tick, pixelsPerBeat);
  return Math.max(4, Math.min(Math.max(soundWidth, durationWidth), clipWidth));
}

export function eventsInRange(
  events: readonly TimelineNoteEvent[],
  range: TickRange,
): TimelineNoteEvent[] {
  return events.filter(
    (event) =>
      event.tick + Math.max(event.duration, MIN_VISIBLE_SPAN_TICKS) >= range.startTick &&
      event.tick <= range.endTick,
  );
}

/**
 * Points of a curve (sorted by tick) worth drawing for a range: those inside it plus the nearest
 * one on each side, so the line still runs into and out of the drawn window.
 */
export function pointsInRange<T extends { tick: number }>(
  points: readonly T[],
  range: TickRange,
): T[] {
  let first = points.findIndex((p) => p.tick >= range.startTick);
  if (first < 0) first = points.length;
  let last = first;
  while (last < points.length && points[last].tick <= range.endTick) last++;
  return points.slice(Math.max(0, first - 1), Math.min(points.length, last + 1));
}

export function distinctNotes(lane: PadLane): number {
  return new Set(lane.events.map((event) => event.midiNote)).size;
}

/** Height of a pad lane: a tall piano roll for lanes that play several notes. */
export function laneHeight(lane: PadLane, pianoRoll: boolean): number {
  return pianoRoll && distinctNotes(lane) > 1 ? ROLL_HEIGHT : LANE_HEIGHT;
}

/** The notes a piano roll spans, centred on the middle note when the lane needs more rows. */
export function pianoRollRange(
  notes: readonly number[],
  height: number,
  given?: [number, number],
): [number, number] {
  let [low, high] =
    given ?? (notes.length > 0 ? [Math.min(...notes) - 1, Math.max(...notes) + 1] : [48, 72]);
  low = Math.max(0, low);
  high = Math.min(127, high);
  const most = Math.max(2, Math.floor(height / 8) - 1);
  if (high - low + 1 > most) {
    const middle = Math.round((low + high) / 2);
    low = Math.max(0, middle - Math.floor(most / 2));
    high = low + most - 1;
  }
  return [low, high];
}

export const PIANO_ROLL_COLOURS = [
  '#4dabf7',
  '#69db7c',
  '#ffa94d',
  '#ff6b6b',
  '#da77f2',
  '#ffd43b',
  '#38d9a9',
  '#e599f7',
  '#74c0fc',
  '#a9e34b',
  '#f783ac',
  '#63e6be',
];

export const GROUP_COLOURS: Record<string, string> = {
  a: 'var(--tm-group-a, #4C6EF5)',
  b: 'var(--tm-group-b, #51CF66)',
  c: 'var(--tm-group-c, #FF922B)',
  d: 'var(--tm-group-d, #9775FA)',
};

/** Right-click handler of a part of a row that has no menu: the row around it keeps its own. */
export function keepContextMenu(event: MouseEvent<HTMLElement>): void {
  event.preventDefault();
  event.stopPropagation();
}
