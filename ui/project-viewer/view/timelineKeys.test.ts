// The timeline's keys: each case a key and a state, and what the view must do.
import { describe, expect, it } from 'vitest';
import { GROUP_LETTERS } from '../../project-codec';
import type { PadLane } from '../model/timelineEvents';
import type { GroupTimelineData, ProjectTimelineData } from '../model/useProjectTimeline';
import { timelineEvent } from '../testing/timelineEvent';
import { timelineKeyAction, type TimelineKey, type TimelineKeyState } from './timelineKeys';

const lane = (padAddress: number, ticks: number[]): PadLane => ({
  padAddress,
  soundId: padAddress + 1,
  soundName: `pad ${padAddress + 1}`,
  midiNote: 60,
  events: ticks.map((tick) => timelineEvent(tick, { padAddress, soundId: padAddress + 1 })),
});

const group = (padLanes: PadLane[]): GroupTimelineData => ({
  sceneData: [],
  automationCurves: [],
  noteEvents: padLanes.flatMap((l) => l.events),
  noteEventsByScene: new Map(),
  padLanes,
  activePadCounts: padLanes.length,
});

// Group A: pad 1 at 0, 96, 192; pad 3 (no notes, skipped); pad 5 at 90, 300; pad 9 at 500.
const data = Object.fromEntries(GROUP_LETTERS.map((g) => [g, group([])])) as ProjectTimelineData;
data.a = group([lane(0, [0, 96, 192]), lane(2, []), lane(4, [90, 300]), lane(8, [500])]);

const key = (name: string, fields: Partial<TimelineKey> = {}): TimelineKey => ({
  key: name,
  ctrl: false,
  shift: false,
  alt: false,
  inTextField: false,
  onButton: false,
  ...fields,
});

const state = (fields: Partial<TimelineKeyState> = {}): TimelineKeyState => ({
  selected: { group: 'a', padIndex: 0, tick: 96 },
  previewSounding: false,
  playing: false,
  paused: false,
  data,
  zoom: 1,
  ...fields,
});

/** The selection an action moves to, as [pad, tick], or the action's kind. */
const outcome = (k: TimelineKey, s: TimelineKeyState) => {
  const action = timelineKeyAction(k, s);
  if (!action) return null;
  if (action.kind === 'select')
    return [action.note.padIndex, action.note.tick, action.event.tick, action.bringIntoView];
  if (action.kind === 'zoom') return ['zoom', action.zoom];
  return action.kind;
};

describe('walking the selection with the arrow keys', () => {
  it.each([
    ['right to the next note of the lane', 'ArrowRight', { padIndex: 0, tick: 96 }, [0, 192]],
    ['left to the one before', 'ArrowLeft', { padIndex: 0, tick: 96 }, [0, 0]],
    ['not past the lane’s last note', 'ArrowRight', { padIndex: 0, tick: 192 }, null],
    ['not before its first', 'ArrowLeft', { padIndex: 0, tick: 0 }, null],
    // pad 3 has no notes: down from pad 1 lands on pad 5, at its note nearest in tick
    ['down past a lane without notes', 'ArrowDown', { padIndex: 0, tick: 96 }, [4, 90]],
    ['up to the lane above', 'ArrowUp', { padIndex: 4, tick: 300 }, [0, 192]],
    ['not below the last lane', 'ArrowDown', { padIndex: 8, tick: 500 }, null],
    ['not from a lane with no notes', 'ArrowDown', { padIndex: 2, tick: 0 }, null],
  ] as const)('%s', (_, name, at, expected) => {
    const result = outcome(key(name), state({ selected: { group: 'a', ...at } }));
    expect(result).toEqual(expected ? [...expected, expected[1], true] : null);
  });

  it('does nothing without a selection, and leaves keys typed in a field alone', () => {
    expect(timelineKeyAction(key('ArrowRight'), state({ selected: null }))).toBeNull();
    expect(timelineKeyAction(key('ArrowRight', { inTextField: true }), state())).toBeNull();
    expect(timelineKeyAction(key('Escape', { inTextField: true }), state())).toBeNull();
    expect(timelineKeyAction(key(' ', { inTextField: true }), state())).toBeNull();
  });
});

describe('Space, Escape and zoom', () => {
  it.each([
    ['Space stops a sounding preview', key(' '), state({ previewSounding: true }), 'stopPreview'],
    // stopped with a selection: the selected note sounds again, where it is
    ['Space previews the selected note', key(' '), state(), [0, 96, 96, false]],
    ['Space plays while nothing is selected', key(' '), state({ selected: null }), 'togglePlay'],
    ['Space pauses while playing', key(' '), state({ playing: true }), 'togglePlay'],
    ['Space resumes while paused', key(' '), state({ paused: true }), 'togglePlay'],
    [
      'Space on a selection whose note is gone is taken, and does nothing',
      key(' '),
      state({ selected: { group: 'a', padIndex: 0, tick: 95 } }),
      'nothing',
    ],
    ['Space on a button presses the button', key(' ', { onButton: true }), state(), null],
    ['Shift+Space is not the timeline’s', key(' ', { shift: true }), state(), null],
    ['Escape stops everything', key('Escape'), state({ playing: true }), 'stopAll'],
    ['+ zooms in by half', key('+'), state({ zoom: 2 }), ['zoom', 3]],
    ['Ctrl+= zooms in', key('=', { ctrl: true }), state({ zoom: 2 }), ['zoom', 3]],
    ['Ctrl+Alt+= is left alone', key('=', { ctrl: true, alt: true }), state(), null],
    ['+ stops at 8', key('+'), state({ zoom: 6 }), ['zoom', 8]],
    ['- zooms out', key('-'), state({ zoom: 3 }), ['zoom', 2]],
    ['_ zooms out too', key('_'), state({ zoom: 3 }), ['zoom', 2]],
    ['- stops at 0.1', key('-'), state({ zoom: 0.12 }), ['zoom', 0.1]],
    ['Ctrl+0 resets the zoom', key('0', { ctrl: true }), state({ zoom: 5 }), ['zoom', 1]],
    ['0 alone is not a zoom', key('0'), state({ zoom: 5 }), null],
  ] as const)('%s', (_, k, s, expected) => {
    expect(outcome(k, s)).toEqual(expected);
  });
});
