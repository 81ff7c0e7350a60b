// What a key pressed over the timeline does: stop, play or preview, zoom, or walk the
// selection to the next note of its lane or the nearest note of the next lane.
import type { PadLane, TimelineNoteEvent } from '../model/timelineEvents';
import type { ProjectTimelineData } from '../model/useProjectTimeline';
import type { SelectedNote } from '../rows/rowContext';
import { adjacentLane, nearestByTick } from './visibleRange';

/** The parts of a key event the timeline reads. */
export interface TimelineKey {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  /** The key was pressed in a text field: the timeline leaves it to the field. */
  inTextField: boolean;
  /** The key was pressed on a button: Space presses the button. */
  onButton: boolean;
}

export interface TimelineKeyState {
  selected: SelectedNote | null;
  previewSounding: boolean;
  playing: boolean;
  paused: boolean;
  data: ProjectTimelineData;
  zoom: number;
}

/** What the view does; every action but `stopAll` takes the key from the page. */
export type TimelineKeyAction =
  | { kind: 'stopAll' }
  | { kind: 'stopPreview' }
  | { kind: 'togglePlay' }
  /** Space on a selection whose note is no longer drawn: taken, nothing else. */
  | { kind: 'nothing' }
  | { kind: 'zoom'; zoom: number }
  /** Preview the selected note again (Space) or select and preview another (arrows). */
  | { kind: 'select'; note: SelectedNote; event: TimelineNoteEvent; bringIntoView: boolean };

const ZOOM_STEP = 1.5;
const MAX_KEY_ZOOM = 8;
const MIN_KEY_ZOOM = 0.1;

export function timelineKeyAction(
  key: TimelineKey,
  state: TimelineKeyState,
): TimelineKeyAction | null {
  if (key.inTextField) return null;
  const note = state.selected;
  if (key.key === 'Escape') return { kind: 'stopAll' };
  if (key.key === ' ' && !key.shift && !key.ctrl) {
    if (key.onButton) return null;
    if (state.previewSounding) return { kind: 'stopPreview' };
    if (!state.playing && !state.paused && note) {
      const lane = state.data[note.group].padLanes.find((l) => l.padAddress === note.padIndex);
      const hit = lane?.events.find((e) => e.tick === note.tick);
      return hit ? { kind: 'select', note, event: hit, bringIntoView: false } : { kind: 'nothing' };
    }
    return { kind: 'togglePlay' };
  }
  if ((key.key === '+' || (key.ctrl && key.key === '=')) && !key.alt)
    return { kind: 'zoom', zoom: Math.min(MAX_KEY_ZOOM, state.zoom * ZOOM_STEP) };
  if (key.key === '-' || key.key === '_')
    return { kind: 'zoom', zoom: Math.max(MIN_KEY_ZOOM, state.zoom / ZOOM_STEP) };
  if (key.ctrl && key.key === '0') return { kind: 'zoom', zoom: 1 };
  if (!note || !key.key.startsWith('Arrow')) return null;
  const target = walkTarget(key.key, note, state.data);
  if (!target) return null;
  return {
    kind: 'select',
    note: { group: note.group, padIndex: target.lane.padAddress, tick: target.event.tick },
    event: target.event,
    bringIntoView: true,
  };
}

function walkTarget(
  key: string,
  note: SelectedNote,
  data: ProjectTimelineData,
): { lane: PadLane; event: TimelineNoteEvent } | null {
  const lanes = data[note.group].padLanes.filter((lane) => lane.events.length > 0);
  const lane = lanes.find((l) => l.padAddress === note.padIndex);
  if (!lane) return null;
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    const at = lane.events.findIndex((e) => e.tick === note.tick);
    const next = lane.events[at + (key === 'ArrowRight' ? 1 : -1)];
    return next ? { lane, event: next } : null;
  }
  if (key === 'ArrowUp' || key === 'ArrowDown') {
    const padIndex = adjacentLane(
      lanes.map((l) => l.padAddress),
      note.padIndex,
      key === 'ArrowDown' ? 1 : -1,
    );
    const nextLane = lanes.find((l) => l.padAddress === padIndex);
    if (!nextLane) return null;
    const index = nearestByTick(
      nextLane.events.map((e) => e.tick),
      note.tick,
    );
    return { lane: nextLane, event: nextLane.events[index] };
  }
  return null;
}
