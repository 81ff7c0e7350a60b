// What the results view shows of a result: gains under mute and solo, the finish time, the
// stems of an instrumental.
import { describe, expect, it } from 'vitest';
import { completedText, gainFor, instrumentalKeys, toggled } from './resultsView';

describe('the results view', () => {
  it.each([
    ['plain', [], [], 1],
    ['muted', ['drums'], [], 0],
    ['another muted', ['bass'], [], 1],
    ['soloed', [], ['drums'], 1],
    ['another soloed', [], ['bass'], 0],
    ['muted and soloed: solo wins', ['drums'], ['drums'], 1],
    ['muted, another soloed', ['bass'], ['bass'], 0],
  ])('the drums gain, %s', (_, muted, soloed, gain) => {
    expect(gainFor('drums', new Set(muted), new Set(soloed))).toBe(gain);
  });

  it('says "today" for a split finished today, the day and month for another day', () => {
    const now = new Date(2026, 11, 26, 18, 0);
    expect(completedText(new Date(2026, 11, 26, 9, 5).getTime(), now)).toMatch(/^today /);
    const earlier = completedText(new Date(2026, 11, 20, 9, 5).getTime(), now);
    expect(earlier).not.toMatch(/today/);
    expect(earlier).toMatch(/20/);
  });

  it('toggles a key in a copy, leaving the set given as it was', () => {
    const set = new Set(['a']);
    expect([...toggled(set, 'b')]).toEqual(['a', 'b']);
    expect([...toggled(set, 'a')]).toEqual([]);
    expect([...set]).toEqual(['a']);
  });

  it('mixes an instrumental from every stem but the vocals', () => {
    const stems = ['vocals', 'drums', 'bass', 'other'].map((key) => ({ key, name: key }));
    expect(instrumentalKeys({ stems } as never)).toEqual(['drums', 'bass', 'other']);
  });
});
