// Reading a piece's parts out gives the page a turn every few milliseconds of copying, and at
// once after any part while input is waiting.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { INPUT_QUIET_MS, INPUT_WAIT_LIMIT_MS, readParts } from './audioWriter';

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

describe('reading parts out while the user types', () => {
  afterEach(() => {
    // the page went: no pause for input is left over for the next test
    window.dispatchEvent(new Event('pagehide'));
    vi.useRealTimers();
  });

  it('copies nothing while keys come and every part once they pause', async () => {
    vi.stubGlobal('navigator', {});
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    await readParts(() => []); // the writer now hears the page's input
    const key = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    let read = 0;
    const slow = function* () {
      for (let i = 0; i < 6; i++) {
        vi.advanceTimersByTime(5); // each copy takes 5 ms
        read++;
        if (i === 1) key(); // a key lands while the second part is copied
        yield i;
      }
    };

    key();
    let done = false;
    const out = readParts(slow).then((parts) => ((done = true), parts));
    await vi.advanceTimersByTimeAsync(300);
    key();
    await vi.advanceTimersByTimeAsync(300);
    expect(read).toBe(0);
    // a pause: the copying starts, and stops again at its first turn after the next key
    await vi.advanceTimersByTimeAsync(150);
    expect(read).toBe(2);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(INPUT_QUIET_MS);
    expect(await out).toEqual([0, 1, 2, 3, 4, 5]);
    expect(read).toBe(6);
  });

  it('copies everything once it has waited its limit, however long the typing goes on', async () => {
    vi.stubGlobal('navigator', {});
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    await readParts(() => []);
    const key = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    key();
    let done = false;
    const out = readParts(parts(3)).then((p) => ((done = true), p));
    // a key every 100 ms, never the pause of INPUT_QUIET_MS
    for (let t = 0; t < INPUT_WAIT_LIMIT_MS - 100; t += 100) {
      await vi.advanceTimersByTimeAsync(100);
      key();
    }
    expect(done).toBe(false);
    for (let t = 0; t < 200; t += 100) {
      await vi.advanceTimersByTimeAsync(100);
      key();
    }
    expect(done).toBe(true);
    expect((await out).map((p) => (p as Float32Array)[0])).toEqual([0, 1, 2]);
  });
});

describe('reading parts out as the page goes', () => {
  afterEach(() => {
    // the page went: no pause for input is left over for the next test
    window.dispatchEvent(new Event('pagehide'));
    vi.useRealTimers();
  });

  it('copies at once when the page is hidden or goes, keys or not', async () => {
    vi.stubGlobal('navigator', {});
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    await readParts(() => []);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'q', ctrlKey: true }));
    let done = false;
    const out = readParts(parts(3)).then((p) => ((done = true), p));
    await vi.advanceTimersByTimeAsync(50);
    expect(done).toBe(false);
    window.dispatchEvent(new Event('pagehide'));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    expect((await out).map((p) => (p as Float32Array)[0])).toEqual([0, 1, 2]);
  });
});
