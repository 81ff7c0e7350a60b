import { describe, expect, it, vi } from 'vitest';
import { formatPan, formatSemitones, parseDecibels, parsePan, parseSemitones } from './formatters';
import { keyTarget, knobDefault, quantize, snapToCentre, wheelTarget } from './knobMath';
import { createHelpStore } from './ContextualHelp';

describe('knob arithmetic', () => {
  const pan = { min: -100, max: 100, step: 1 };
  const midi = { min: 0, max: 127, step: 1 };

  it('snaps to the centre within 2.5 % of the range', () => {
    expect(snapToCentre(4, 0, pan)).toBe(0);
    expect(snapToCentre(-4.9, 0, pan)).toBe(0);
    expect(snapToCentre(5, 0, pan)).toBe(5);
  });

  it('Page Up rounds down when moving up and Page Down rounds up when moving down', () => {
    expect(keyTarget('PageUp', 10, midi, false)).toBe(22);
    expect(keyTarget('PageDown', 22, midi, false)).toBe(10);
    expect(keyTarget('ArrowUp', 10, midi, false)).toBe(11);
    expect(keyTarget('ArrowRight', 10, midi, true)).toBe(22);
    expect(keyTarget('Home', 10, midi, false)).toBe(0);
    expect(keyTarget('End', 10, midi, false)).toBe(127);
    expect(keyTarget('a', 10, midi, false)).toBeNull();
  });

  it('quantises to the step grid, clamps, and keeps six decimals', () => {
    const fine = { min: 0, max: 1, step: 0.1 };
    expect(quantize(0.3000000004, fine)).toBe(0.3);
    expect(quantize(0.26, fine, 1)).toBe(0.2);
    expect(quantize(0.24, fine, -1)).toBe(0.3);
    expect(quantize(5, fine)).toBe(1);
    expect(quantize(-5, fine)).toBe(0);
  });

  it('turns one wheel notch into a twentieth of the range, or one step with Shift', () => {
    expect(wheelTarget(-1, 0, pan, false)).toBe(10);
    expect(wheelTarget(1, 0, pan, true)).toBe(-1);
  });

  it('defaults to the given value, the centre of bipolar knobs, or the minimum', () => {
    const pitch = { min: -36, max: 36, step: 1 };
    expect(knobDefault(pitch, { bipolar: true })).toBe(0);
    expect(knobDefault(pitch, { defaultValue: 12, bipolar: true })).toBe(12);
    expect(knobDefault(midi, {})).toBe(0);
  });
});

describe('formatters', () => {
  it.each([
    ['C', 0],
    ['c', 0],
    ['R 25', 25],
    ['L10', -10],
    ['L', NaN],
    ['', NaN],
    ['7', 7],
  ])('parsePan(%j) = %d', (text, value) => {
    expect(parsePan(text)).toBe(value);
  });

  it('formats and parses semitones and decibels', () => {
    expect([formatPan(0), formatPan(-5), formatPan(5)]).toEqual(['C', 'L5', 'R5']);
    expect([formatSemitones(3), formatSemitones(0), formatSemitones(-2)]).toEqual([
      '+3 st',
      '0 st',
      '-2 st',
    ]);
    expect([parseSemitones('+3 st'), parseSemitones('-2ST'), parseSemitones('st')]).toEqual([
      3,
      -2,
      NaN,
    ]);
    expect([
      parseDecibels('-6 dBFS'),
      parseDecibels('+3dB'),
      parseDecibels(' -1.5 '),
      parseDecibels('dB'),
    ]).toEqual([-6, 3, -1.5, NaN]);
  });
});

describe('contextual help', () => {
  it('notifies once for a repeated entry and once on clearing', () => {
    const store = createHelpStore();
    const listener = vi.fn();
    store.subscribe(listener);
    store.showHelp('A', 'a');
    store.showHelp('A', 'a');
    expect(listener).toHaveBeenCalledTimes(1);
    store.showHelp('A', 'b');
    store.clearHelp();
    store.clearHelp();
    expect(listener).toHaveBeenCalledTimes(3);
    expect(store.get()).toBeNull();
  });

  it('a screen default stands while nothing is hovered and leaves with the screen', () => {
    const store = createHelpStore();
    const about = { title: 'About', description: 'the screen' };
    store.setDefaultHelp(about);
    expect(store.get()).toBe(about);
    store.showHelp('Button', 'does a thing');
    expect(store.get()?.title).toBe('Button');
    store.clearHelp();
    expect(store.get()).toBe(about);
    store.setDefaultHelp(null);
    expect(store.get()).toBeNull();
  });
});
