// The overview's scene table and pattern list.
import { describe, expect, it } from 'vitest';
import { automation, buildProject, note } from '../testing/projectBuilder';
import { activeScenes, firstSceneUsing, patternDetails } from './overviewModel';

describe('project overview', () => {
  const project = buildProject({
    patterns: { a01: [note(384, 1)], b01: [], a02: [note(0, 1)], c03: [automation(10, 1, 3)] },
    scenes: [
      [1, 1, 0, 0],
      [0, 1, 0, 0],
      [2, 0, 3, 0],
    ],
  });

  it('lists scenes with events, dimming empty patterns', () => {
    expect(
      activeScenes(project).map((s) => [
        s.sceneIndex,
        s.cells.a.label,
        s.cells.b.label,
        s.cells.b.hasEvents,
        s.cells.c.label,
      ]),
    ).toEqual([
      [0, 'A01', 'B01', false, null],
      [2, 'A02', null, false, 'C03'],
    ]);
  });

  it('measures patterns by their last event: tick 384 is 2 bars, tick 0 is 1 bar', () => {
    expect(patternDetails(project)).toEqual([
      { name: 'A01', events: 1, bars: 2 },
      { name: 'A02', events: 1, bars: 1 },
      { name: 'C03', events: 1, bars: 1 },
    ]);
    expect(firstSceneUsing(project, 'C03')).toBe(2);
    expect(firstSceneUsing(project, 'D01')).toBeNull();
  });
});
