// Selection kept per device, and the header box over the shown rows.
import { describe, expect, it } from 'vitest';
import {
  deviceSelectionKey,
  recallSelection,
  rememberSelection,
  toggleTabSelection,
} from './selectionMemory';

describe('selection memory', () => {
  it.each([
    [{ mock: true, product: 'EP-40', serial: 'X' }, 'mock:EP-40'],
    [{ mock: false, product: 'EP-40', serial: 'X' }, 'device:X'],
    [{ mock: false, product: null, serial: null }, 'disconnected'],
  ])('key of %o is %s', (device, key) => {
    expect(deviceSelectionKey(device)).toBe(key);
  });

  it('switching to another device and back restores the first selection', () => {
    rememberSelection('device:A', [3, 9], true);
    expect(recallSelection('device:B')).toEqual({ selectedSlots: [], selectMode: false });
    rememberSelection('device:B', [1], false);
    expect(recallSelection('device:A')).toEqual({ selectedSlots: [3, 9], selectMode: true });
    rememberSelection('device:A', [], true);
    expect(recallSelection('device:A')).toEqual({ selectedSlots: [], selectMode: false });
  });
});

describe('header select box', () => {
  it.each<[string, number[], string, number[]]>([
    ['none ticked: ticks all shown', [50], 'none', [50, 1, 2, 3]],
    ['some ticked: ticks the rest', [1, 50], 'some', [1, 50, 2, 3]],
    ['all ticked: clears the shown ones only', [1, 2, 3, 50], 'all', [50]],
  ])('%s', (_name, before, state, after) => {
    const out = toggleTabSelection(new Set(before), [1, 2, 3]);
    expect(out.state).toBe(state);
    expect([...out.next]).toEqual(after);
  });
});
