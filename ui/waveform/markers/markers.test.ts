import { describe, expect, it } from 'vitest';
import {
  dialogKeyCommand,
  moveMarker,
  openMarkers,
  pickMarker,
  playheadFrame,
  reachableMarkers,
  snapFrame,
  stepperBounds,
  toggleLoop,
  type MarkerFrames,
} from './markerRules';
import {
  createDoubleTapDetector,
  doubleTapZoom,
  pan,
  wheel,
  zoomBarDrag,
  zoomBarPress,
  zoomIn,
  zoomOut,
  RESET_VIEW,
} from './zoom';

const looped: MarkerFrames = {
  start: 100,
  end: 900,
  loopStart: 300,
  loopEnd: 700,
  loopEnabled: true,
};

describe('marker rules', () => {
  it('opens without a loop with its points waiting at 20 % and 80 %', () => {
    expect(openMarkers(1000, 100, { inPoint: 1, outPoint: 9, loopStart: -1, loopEnd: -1 })).toEqual(
      {
        start: 100,
        end: 900,
        loopStart: 260,
        loopEnd: 740,
        loopEnabled: false,
      },
    );
  });

  it.each([
    ['no loop', -1, -1],
    ['an empty loop at the start', 0, 0],
    ['a loop ending before it starts', 5, 2],
  ])('opens with the loop off for %s', (_, loopStart, loopEnd) => {
    expect(openMarkers(1000, 100, { inPoint: 0, outPoint: 10, loopStart, loopEnd })).toMatchObject({
      loopEnabled: false,
      loopStart: 200,
      loopEnd: 800,
    });
  });

  it('clamps opening markers into the buffer and the loop into the selection', () => {
    expect(
      openMarkers(1000, 100, { inPoint: 20, outPoint: 30, loopStart: 0, loopEnd: 99 }),
    ).toEqual({
      start: 999,
      end: 1000,
      loopStart: 999,
      loopEnd: 1000,
      loopEnabled: true,
    });
  });

  it.each([
    ['start past the loop start drags it along', 'start', 400, { start: 400, loopStart: 400 }],
    ['start stops before the loop end', 'start', 800, { start: 699, loopStart: 699 }],
    ['end below the loop end pulls it in', 'end', 500, { end: 500, loopEnd: 500 }],
    ['end stops after the loop start', 'end', 10, { end: 301, loopEnd: 301 }],
    [
      'loop start below the start pulls the start down',
      'loopStart',
      50,
      { start: 50, loopStart: 50 },
    ],
    ['loop end stays within the end', 'loopEnd', 2000, { loopEnd: 900 }],
    ['loop end stays after the loop start', 'loopEnd', 0, { loopEnd: 301 }],
  ] as const)('%s', (_name, marker, target, expected) => {
    expect(moveMarker(looped, marker, target, 1000)).toEqual({ ...looped, ...expected });
  });

  it('without a loop, start and end only keep one frame apart', () => {
    const plain = { ...looped, loopEnabled: false };
    expect(moveMarker(plain, 'start', 950, 1000).start).toBe(899);
    expect(moveMarker(plain, 'end', 5000, 1000).end).toBe(1000);
  });

  it('switching the loop on places it inside the selection', () => {
    expect(
      toggleLoop({ start: 0, end: 3, loopStart: 0, loopEnd: 0, loopEnabled: false }),
    ).toMatchObject({
      loopStart: 0,
      loopEnd: 2,
      loopEnabled: true,
    });
  });

  it('steppers have the move rules as bounds', () => {
    expect(stepperBounds(looped, 1000)).toEqual({
      start: [0, 699],
      end: [301, 1000],
      loopStart: [100, 699],
      loopEnd: [301, 900],
    });
  });

  it('snaps to the first quiet frame towards the middle, or the quietest of 500', () => {
    const data = new Float32Array(2000).fill(0.5);
    data[130] = 0.005;
    data[140] = 0.001;
    data[1800] = 0.2;
    expect(snapFrame(data, 100)).toBe(130);
    expect(snapFrame(data, 1900)).toBe(1800);
    expect(snapFrame(data, -50)).toBe(130);
  });

  it.each([
    [10, true, ['loopStart', 'loopEnd']],
    [190, true, ['start', 'end']],
    [100, true, ['start', 'loopStart', 'loopEnd', 'end']],
    [10, false, ['start', 'end']],
  ] as const)('a press at y %i (loop %s) reaches %o', (y, loop, markers) => {
    expect(reachableMarkers(y, 200, loop)).toEqual(markers);
  });

  it('a press away from every marker picks the nearest reachable one', () => {
    const xs = { start: 10, loopStart: 300, loopEnd: 700, end: 990 };
    expect(pickMarker(600, ['loopStart', 'loopEnd'], (m) => xs[m])).toEqual({
      marker: 'loopEnd',
      within: false,
    });
    expect(pickMarker(330, ['start', 'loopStart', 'loopEnd', 'end'], (m) => xs[m])).toEqual({
      marker: 'loopStart',
      within: true,
    });
  });
});

describe('preview playhead', () => {
  it('places the playhead, wrapping inside a loop and gone at the end without one', () => {
    const RATE = 1000;
    const loop = { start: 200, end: 400 };
    expect([
      playheadFrame(100, 0.05, RATE, 900, null),
      playheadFrame(100, 0.8, RATE, 900, null),
      playheadFrame(100, 0.25, RATE, 900, loop),
      playheadFrame(100, 0.35, RATE, 900, loop),
      playheadFrame(100, 0.55, RATE, 900, loop),
    ]).toEqual([150, null, 350, 250, 250]);
  });
});

describe('dialog keys', () => {
  const element = (tag: string, extra: Record<string, unknown> = {}) =>
    Object.assign(document.createElement(tag), extra);

  it.each([
    ['p', false, null, 'playSelection'],
    ['L', false, null, 'playLoop'],
    ['=', false, null, 'zoomIn'],
    ['0', false, null, 'zoomReset'],
    ['Escape', false, null, 'close'],
    ['p', true, null, null],
    ['ArrowLeft', true, null, 'panLeft'],
    ['p', false, element('input'), null],
    ['0', false, element('input', { type: 'number' }), null],
    ['l', false, element('textarea'), null],
    ['p', false, element('div', { contentEditable: 'true' }), null],
    ['p', false, element('input', { type: 'checkbox' }), 'playSelection'],
    ['p', false, element('button'), 'playSelection'],
  ])('%s (repeat %s) on %o → %s', (key, repeat, target, command) => {
    if (target) document.body.append(target);
    expect(dialogKeyCommand({ key, repeat, target })).toBe(command);
    target?.remove();
  });
});

describe('zoom', () => {
  it('doubles to 64 and halves back to the whole buffer', () => {
    let view = RESET_VIEW;
    const levels = [];
    for (let i = 0; i < 7; i++) levels.push((view = zoomIn(view)).zoomLevel);
    expect(levels).toEqual([2, 4, 8, 16, 32, 64, 64]);
    expect(zoomIn(RESET_VIEW).zoomStart).toBe(0.25);
    for (let i = 0; i < 7; i++) view = zoomOut(view);
    expect(view).toEqual(RESET_VIEW);
  });

  it('pans by 0.05 of the view and stays inside the buffer', () => {
    expect(pan({ zoomLevel: 2, zoomStart: 0.5 }, 1)).toEqual({ zoomLevel: 2, zoomStart: 0.5 });
    expect(pan({ zoomLevel: 2, zoomStart: 0.25 }, -1).zoomStart).toBeCloseTo(0.225, 10);
    expect(pan(RESET_VIEW, 1)).toEqual(RESET_VIEW);
  });

  it('the wheel zooms around the pointer, or pans sideways', () => {
    const zoomed = wheel(RESET_VIEW, { deltaX: 0, deltaY: -300, shiftKey: false }, 0.75);
    expect(zoomed.zoomLevel).toBe(2);
    expect(zoomed.zoomStart + 0.75 / 2).toBeCloseTo(0.75, 10);
    expect(wheel(zoomed, { deltaX: 40, deltaY: 2, shiftKey: false }, 0).zoomStart).toBeCloseTo(
      0.4,
      10,
    );
    expect(wheel(zoomed, { deltaX: 0, deltaY: 600, shiftKey: false }, 0)).toEqual(RESET_VIEW);
  });

  it('recognises a double tap and zooms to 4, or resets when zoomed', () => {
    const tapped = createDoubleTapDetector();
    expect([
      tapped({ x: 0, y: 0, time: 0 }),
      tapped({ x: 10, y: 0, time: 300 }),
      tapped({ x: 0, y: 0, time: 1000 }),
      tapped({ x: 40, y: 0, time: 1100 }),
    ]).toEqual([false, true, false, false]);
    expect(doubleTapZoom(RESET_VIEW, 0.5)).toEqual({ zoomLevel: 4, zoomStart: 0.375 });
    expect(doubleTapZoom({ zoomLevel: 8, zoomStart: 0.1 }, 0.5)).toEqual(RESET_VIEW);
  });
});

describe('zoom strip', () => {
  it.each([
    // fraction, level, start → grab, new start
    ['inside the thumb keeps it', 0.3, 4, 0.25, 0.05, 0.25],
    ['beside it centres on the press', 0.9, 4, 0.25, 0.125, 0.75],
    ['near the left end stops at 0', 0.05, 4, 0.5, 0.125, 0],
    ['near the right end stops at 1 - 1/zoom', 0.99, 2, 0, 0.25, 0.5],
  ])('a press %s', (_, fraction, level, start, grab, next) => {
    const pressed = zoomBarPress(fraction, level, start);
    expect(pressed.grab).toBeCloseTo(grab);
    expect(pressed.zoomStart).toBeCloseTo(next);
  });

  it('drags the thumb with the press point and keeps it inside the bar', () => {
    expect(zoomBarDrag(0.6, 0.05, 4)).toBeCloseTo(0.55);
    expect(zoomBarDrag(1.4, 0.05, 4)).toBe(0.75);
    expect(zoomBarDrag(-0.3, 0.05, 4)).toBe(0);
  });
});
