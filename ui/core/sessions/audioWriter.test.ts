// Reading a piece's parts out gives the page a turn every few milliseconds of copying, and at
// once after any part while input is waiting.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readParts } from './audioWriter';

const turns = vi.hoisted(() => ({ count: 0 }));
vi.mock('../../host', async (original) => ({
  ...(await original<typeof import('../../host')>()),
  nextTask: async () => void turns.count++,
}));

const parts = (n: number) =>
  function* () {
    for (let i = 0; i < n; i++) yield new Float32Array(4).fill(i);
  };

afterEach(() => {
  turns.count = 0;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('reading parts out', () => {
  it.each([
    { waiting: false, turns: 0 },
    { waiting: true, turns: 6 },
  ])('input waiting $waiting: $turns turns over six quick parts', async (c) => {
    vi.stubGlobal('navigator', { scheduling: { isInputPending: () => c.waiting } });
    const out = await readParts(parts(6));
    expect(out.map((p) => (p as Float32Array)[0])).toEqual([0, 1, 2, 3, 4, 5]);
    expect(turns.count).toBe(c.turns);
  });

  it('gives a turn once a part took longer than the turn', async () => {
    vi.stubGlobal('navigator', {});
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    const slow = function* () {
      for (let i = 0; i < 4; i++) {
        now += 5;
        yield i;
      }
    };
    expect(await readParts(slow)).toEqual([0, 1, 2, 3]);
    // 5 ms a part against a turn of 8: a turn after the second and after the fourth part.
    expect(turns.count).toBe(2);
  });
});
