// Store files are loaded once per run and then used by id; a failed load is tried again.
import { afterEach, describe, expect, it } from 'vitest';
import { setFallbackHost } from './bridge';
import { createFakeHost } from './fakeHost';
import { forgetLoadedStoresForTests, storeGet, storeSave, storeSet } from './store';

afterEach(() => {
  setFallbackHost(null);
  forgetLoadedStoresForTests();
});

function hostWithStores(failFirstLoad = false) {
  const host = createFakeHost();
  const ids = new Map<string, number>();
  let failing = failFirstLoad;
  host.handle('plugin:store|load', (args) => {
    if (failing) {
      failing = false;
      throw new Error('failed to read store prefs.dat: not a JSON object');
    }
    const path = String(args.path);
    if (!ids.has(path)) ids.set(path, ids.size + 1);
    return ids.get(path)!;
  });
  host.handle('plugin:store|set', () => null);
  host.handle('plugin:store|save', () => null);
  host.handle('plugin:store|get', () => [null, false]);
  setFallbackHost(host);
  const loads = () => host.calls.filter((c) => c.name === 'plugin:store|load');
  const ridsOf = (name: string) => host.calls.filter((c) => c.name === name).map((c) => c.args.rid);
  return { loads, ridsOf };
}

describe('store files', () => {
  it('are loaded once per path, without auto-save, and then used by id', async () => {
    const { loads, ridsOf } = hostWithStores();
    await storeSet('prefs.dat', 'a', 1);
    await storeSet('prefs.dat', 'b', 2);
    await storeSave('prefs.dat');
    await storeGet('telemetry.dat', 'x');
    expect(loads().map((c) => c.args)).toEqual([
      { path: 'prefs.dat', options: { autoSave: false } },
      { path: 'telemetry.dat', options: { autoSave: false } },
    ]);
    expect(ridsOf('plugin:store|set')).toEqual([1, 1]);
    expect(ridsOf('plugin:store|save')).toEqual([1]);
    expect(ridsOf('plugin:store|get')).toEqual([2]);
  });

  it('are loaded again after a failed load', async () => {
    const { loads } = hostWithStores(true);
    await expect(storeSet('prefs.dat', 'a', 1)).rejects.toThrow('not a JSON object');
    await storeSet('prefs.dat', 'a', 1);
    expect(loads()).toHaveLength(2);
  });
});
