import { afterEach, describe, expect, it, vi } from 'vitest';
import { createTripleClickCounter } from './betaTesterClicks';
import { filterLicences, loadLicenceList, type LicenceList } from './licences';
import { outputOptions } from './useAudioOutputSettings';

const list: LicenceList = {
  counts: { total: 3, npm: 2, native: 1 },
  packages: [
    { kind: 'npm', name: 'react', version: '19.0.0', license: 'MIT', repository: '', textRef: 0 },
    { kind: 'npm', name: 'idb', version: '8.0.0', license: 'ISC', repository: '', textRef: 1 },
    {
      kind: 'native',
      name: 'Qt 6',
      version: '6.4.2',
      license: 'LGPL-3.0-only',
      repository: '',
      textRef: -1,
    },
  ],
  texts: [
    'The MIT License\nPermission is hereby granted',
    'ISC License ... without fee is hereby granted, Mit freundlichen',
  ],
};

describe('licence list filter', () => {
  it.each([
    ['all', '', ['react', 'idb', 'Qt 6']],
    ['native', '', ['Qt 6']],
    ['all', '  mit ', ['react', 'idb']],
    ['npm', 'QT', []],
    ['all', 'qt', ['Qt 6']],
  ])('kind %s, search %j', (kind, search, names) => {
    expect(filterLicences(list, kind, search).map((p) => p.name)).toEqual(names);
  });
});

describe('loading the bundled licence list', () => {
  it('says so when the build carries no list, retries a failed load, then keeps the list', async () => {
    await expect(loadLicenceList({})).rejects.toThrow('The licence list is not part of this build');
    const broken = vi.fn().mockRejectedValue(new Error('chunk failed'));
    await expect(loadLicenceList({ list: broken })).rejects.toThrow('chunk failed');
    const good = vi.fn().mockResolvedValue(list);
    await expect(loadLicenceList({ list: good })).resolves.toBe(list);
    await expect(loadLicenceList({ list: broken })).resolves.toBe(list);
    expect(good).toHaveBeenCalledTimes(1);
    expect(broken).toHaveBeenCalledTimes(1);
  });
});

describe('beta-tester clicks', () => {
  afterEach(() => vi.useRealTimers());
  it('two clicks, a pause of 600 ms, then three quick clicks switch it on once', () => {
    vi.useFakeTimers();
    const on = vi.fn();
    const click = createTripleClickCounter(on);
    click();
    vi.advanceTimersByTime(300);
    click();
    vi.advanceTimersByTime(600);
    click();
    vi.advanceTimersByTime(400);
    click();
    expect(on).not.toHaveBeenCalled();
    vi.advanceTimersByTime(400);
    click();
    expect(on).toHaveBeenCalledTimes(1);
  });
});

describe('audio output options', () => {
  const dev = (deviceId: string, label = '') =>
    ({ deviceId, label, kind: 'audiooutput' }) as MediaDeviceInfo;
  it('leaves out the Windows pseudo-devices and names unlabelled ones by their id', () => {
    const devices = [
      dev('default', 'Default'),
      dev('communications'),
      dev('abcdef1234567', ''),
      dev('x1', 'Speakers'),
    ];
    expect(outputOptions(devices, true)).toEqual([
      { value: '', label: 'System Default' },
      { value: 'abcdef1234567', label: 'Device abcdef12...' },
      { value: 'x1', label: 'Speakers' },
    ]);
    expect(outputOptions(devices, false)).toHaveLength(5);
  });
});
