// What the timeline view works out from a project: the pad an inspector opens, the scene a
// click lands in, the player's configuration and the timeline's extent.
import { describe, expect, it } from 'vitest';
import { TICKS_PER_BAR } from '../../project-codec';
import { computeProjectTimeline } from '../model/useProjectTimeline';
import { buildProject, note, pad } from '../testing/projectBuilder';
import { HEADER_WIDTH } from '../rows/rowLayout';
import { cachedSounds } from './soundSources';
import {
  inspectedPad,
  padPlayingSound,
  sceneAtClick,
  sceneLayout,
  timelineExtent,
  timelinePlaybackConfig,
  toggled,
} from './timelineLayout';

// Sound 7 is on pad 4 of group A and pad 2 of group C; sound 9 only on pad 12 of group D.
const project = buildProject({
  pads: { a: [pad(4, 7)], c: [pad(2, 7)], d: [pad(12, 9)] },
  patterns: { a01: [note(0, 4)], a02: [note(0, 4), note(400, 4)] },
  scenes: [
    [1, 0, 0, 0],
    [2, 0, 0, 0],
  ],
  fxType: 1,
});

describe('the pad the inspector opens', () => {
  it.each([
    ['in the group it was asked from', 'c', 7, { group: 'c', padNumber: 2 }],
    ['in group order after it', 'b', 7, { group: 'a', padNumber: 4 }],
    ['in the only group that has it', 'a', 9, { group: 'd', padNumber: 12 }],
    ['none for a sound no pad plays', 'a', 8, null],
  ] as const)('%s', (_, group, soundId, expected) => {
    expect(padPlayingSound(project, group, soundId)).toEqual(expected);
  });

  it('reads the pad back from the project, and none once the pad is gone', () => {
    expect(inspectedPad(project, { group: 'd', padNumber: 12 })?.soundId).toBe(9);
    expect(inspectedPad(project, { group: 'd', padNumber: 11 })).toBeNull();
    expect(inspectedPad(project, null)).toBeNull();
  });
});

describe('scenes laid out at a zoom', () => {
  const layout = sceneLayout(project);
  const ppb = 80;
  const extent = timelineExtent(layout, ppb);

  it('sizes each scene by its longest pattern and the whole by their sum', () => {
    // scene 1 plays a01 (one bar), scene 2 a02 (a note at 400: two bars); the timeline
    // shows at least four scenes, the empty ones a bar each
    expect(layout.barsPerScene).toEqual([1, 2]);
    expect(extent.boundaries.map((b) => b.durationBars)).toEqual([1, 2, 1, 1]);
    expect(extent.totalTicks).toBe(5 * TICKS_PER_BAR);
    expect(extent.totalBars).toBe(5);
    expect(extent.width).toBe((extent.totalTicks / 96) * ppb);
  });

  it('gives the scene under a click, and none on the row headers', () => {
    const barPx = (TICKS_PER_BAR / 96) * ppb;
    const at = (x: number, scrollLeft = 0) => sceneAtClick(x, scrollLeft, extent.boundaries, ppb);
    expect(at(HEADER_WIDTH - 1)).toBeNull();
    expect(at(HEADER_WIDTH)).toBe(0);
    expect(at(HEADER_WIDTH + barPx - 1)).toBe(0);
    expect(at(HEADER_WIDTH + barPx)).toBe(1);
    // scrolled three bars on: the same place on screen is in the third scene (two bars long)
    expect(at(HEADER_WIDTH + 10, barPx * 2)).toBe(1);
    expect(at(HEADER_WIDTH + 10, barPx * 3)).toBe(2);
    // the sticky headers cover the timeline however far it scrolls
    expect(at(HEADER_WIDTH - 1, barPx * 3)).toBeNull();
  });
});

describe('the player’s configuration', () => {
  const layout = sceneLayout(project);
  const boundaries = timelineExtent(layout, 80).boundaries;
  const data = computeProjectTimeline(project, layout.barsPerScene, boundaries, new Set());
  const config = (effectOn: boolean) =>
    timelinePlaybackConfig({
      project,
      data,
      layout,
      sounds: cachedSounds(),
      effectOn,
      sendLevels: { a: 1, b: 1, c: 1, d: 1 },
      modelName: 'EP-133',
      freeRunning: true,
    });

  it('plays every group’s notes scene by scene, with the effect only while it is on', () => {
    const on = config(true);
    expect(on.noteEvents.map((e) => [e.sceneIndex, e.tick])).toEqual([
      [0, 0],
      [1, 384],
      [1, 784],
    ]);
    expect(on.ticksPerScene).toEqual(layout.barsPerScene.map((b) => b * TICKS_PER_BAR));
    expect(on.sceneCount).toBe(layout.sceneCount);
    expect(on.fxSettings).toBe(project.fxSettings);
    expect(on.freeRunningLiveLoops).toBe(true);
    expect(on.deviceName).toBe('EP-133');
    expect(config(false).fxSettings).toBeNull();
  });
});

describe('toggled', () => {
  it('adds a value that is missing and removes one that is there, leaving the set as it was', () => {
    const set = new Set(['a']);
    expect([...toggled(set, 'b')]).toEqual(['a', 'b']);
    expect([...toggled(set, 'a')]).toEqual([]);
    expect([...set]).toEqual(['a']);
  });
});
