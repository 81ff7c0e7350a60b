import { afterEach, describe, expect, it, vi } from 'vitest';
import { writeTar as emulatorTar } from '../../testing/device-emulator';
import type { DeviceModelId } from '../../device';
import {
  deviceProjectMembers,
  padBytes,
  patternBytes,
  settingsBytes,
  type FixtureMember,
} from '../testing/projectFixtures';
import { gnuTarArchive, gnuTarList, pythonTarList } from '../testing/tarTools';
import { decodeProject, encodeProject } from './projectCodec';
import { extractTar } from './tarContainer';
import { decodePad, encodePad } from './padCodec';
import { decodePattern, encodePattern } from './patternCodec';
import { decodeSettings, encodeSettings } from './settingsCodec';
import { decodeScenes, encodeScenes } from './scenesCodec';
import { decodeFxSettings } from './fxSettingsCodec';
import { decodeLiveState } from './liveStateCodec';
import { emptyGroups, type ProjectModel } from './projectModel';
import { enrichProjectSoundNames } from './groupSummaries';

const MODELS: DeviceModelId[] = ['EP-133', 'EP-1320', 'EP-40'];
const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

/** Where two byte arrays first differ (-1 when equal), so a failure names an offset instead of dumping kilobytes. */
function firstDifference(a: Uint8Array, b: Uint8Array): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

function ownTar(members: FixtureMember[]): Uint8Array {
  return emulatorTar(members.map((m) => ({ name: m.name, data: m.data })));
}

function memberMap(archive: Uint8Array): Map<string, string> {
  return new Map(extractTar(archive).map((e) => [e.name, hex(e.buffer)]));
}

afterEach(() => vi.restoreAllMocks());

describe('project archive round trip', () => {
  const writers = [
    ['a ustar writer', ownTar],
    ['GNU tar', gnuTarArchive],
  ] as const;
  for (const model of MODELS) {
    for (const [writerName, write] of writers) {
      it(`rewrites an unedited ${model} project from ${writerName} byte for byte`, async () => {
        const archive = write(deviceProjectMembers(model));
        const decoded = await decodeProject(archive, 'P01');
        expect(firstDifference(await encodeProject(decoded), archive)).toBe(-1);
      });
    }
  }

  it('decodes the fields each model stores in its own form', async () => {
    const expectations: Record<
      DeviceModelId,
      { padSizes: number[]; header: number; fxParams: number; settings: number }
    > = {
      'EP-133': { padSizes: [26, 27], header: 4, fxParams: 34, settings: 222 },
      'EP-1320': { padSizes: [27], header: 4, fxParams: 34, settings: 220 },
      'EP-40': { padSizes: [29], header: 6, fxParams: 36, settings: 222 },
    };
    for (const model of MODELS) {
      const want = expectations[model];
      const project = await decodeProject(ownTar(deviceProjectMembers(model)), 'P01');
      const sizes = new Set(project.groups.a.map((pad) => pad.rawBytes?.length));
      expect([...sizes].sort(), model).toEqual(want.padSizes);
      expect(project.groups.a.map((p) => p.padNumber)).toEqual([...Array(12)].map((_, i) => i + 1));
      expect(project.patterns.get('a01')?.headerSize, model).toBe(want.header);
      expect(project.patterns.get('a01')?.events.map((e) => e.type)).toEqual([
        'note',
        'automation',
        'note',
      ]);
      expect(project.fxSettings?.params.length, model).toBe(want.fxParams);
      expect(project.settings.rawBytes?.length, model).toBe(want.settings);
      expect(project.settings.bpm).toBe(128.5);
      expect(project.scenes[0]).toEqual({
        sceneIndex: 0,
        groupA: 1,
        groupB: 0,
        groupC: 2,
        groupD: 0,
      });
      expect(project.liveState?.groupB[2]).toBe(1);
      expect([...(project.unknownEntries?.keys() ?? [])]).toEqual(['notes.txt']);
      const b = project.groupSummaries[1];
      expect(b).toMatchObject({ group: 'b', assignedPads: 4, soundIds: [21, 22, 23, 24] });
      expect(b.padTypes).toEqual({ sample: 3, loop: 1, synth: 0 });
    }
    const ep40 = await decodeProject(ownTar(deviceProjectMembers('EP-40')), 'P01');
    expect(ep40.groups.c[0]).toMatchObject({ soundId: 1001, padType: 'synth' });
    expect(ep40.groupSummaries[2].padTypes.synth).toBe(1);
  });
});

describe('written archives read by independent tools', () => {
  async function freshProject(): Promise<Uint8Array> {
    const source = await decodeProject(ownTar(deviceProjectMembers('EP-40')), 'x');
    return encodeProject({ ...source, sourceEntries: [] });
  }

  it('GNU tar and Python tarfile list the fresh layout with its sizes and data', async () => {
    const archive = await freshProject();
    const expectedNames = [
      'live',
      'pads',
      ...['a', 'b', 'c', 'd'].flatMap((g) => [
        `pads/${g}`,
        ...[...Array(12)].map((_, i) => `pads/${g}/p${String(i + 1).padStart(2, '0')}`),
      ]),
      'patterns',
      'patterns/a01',
      'patterns/c02',
      'scenes',
      'settings',
      'fx_settings',
    ];
    const ours = extractTar(archive);
    expect(ours.map((e) => e.name)).toEqual(expectedNames);
    const gnu = gnuTarList(archive);
    expect(gnu.map((m) => m.name)).toEqual(expectedNames);
    expect(gnu.map((m) => m.size)).toEqual(ours.map((e) => e.buffer.length));
    const python = pythonTarList(archive);
    expect(python.map((m) => m.name)).toEqual(expectedNames);
    expect(python.filter((m) => m.isDir).map((m) => m.name)).toEqual(
      ours.filter((e) => e.typeflag === '5').map((e) => e.name),
    );
    for (const member of python.filter((m) => !m.isDir)) {
      const own = ours.find((e) => e.name === member.name);
      expect(member.data, member.name).toBe(hex(own!.buffer));
    }
    // The fresh layout always carries a settings member of the full size.
    expect(python.find((m) => m.name === 'settings')?.size).toBe(222);
  });

  it('rebuilt headers of an edited archive still pass GNU tar and Python', async () => {
    const project = await decodeProject(ownTar(deviceProjectMembers('EP-133')), 'x');
    project.patterns.get('a01')!.events.pop();
    const archive = await encodeProject(project);
    expect(pythonTarList(archive).find((m) => m.name === 'patterns/a01')?.size).toBe(4 + 16);
    expect(gnuTarList(archive).length).toBe(extractTar(archive).length);
  });
});

describe('editing a decoded project', () => {
  async function decoded(members = deviceProjectMembers('EP-133')) {
    const archive = ownTar(members);
    return { archive, project: await decodeProject(archive, 'P02') };
  }

  it('keeps an unedited pad tempo bit for bit and writes an edited one', async () => {
    const { project } = await decoded();
    const pad = project.groups.a[0];
    expect(pad.bpm).toBe(120);
    expect(hex(encodePad(pad))).toBe(hex(pad.rawBytes!));
    const edited = encodePad({ ...pad, bpm: 90.5 });
    expect(new DataView(edited.buffer).getFloat32(12, true)).toBe(90.5);
    expect(hex(edited.subarray(16))).toBe(hex(pad.rawBytes!.subarray(16)));
  });

  it.each([
    [120, 120],
    [119.96, 120],
    [0.05, 0.1],
    [0.04, null],
    [1e-30, null],
    [0, null],
    [-3, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
  ])('reads a stored pad tempo of %s as %s', async (stored, expected) => {
    const members = deviceProjectMembers('EP-133');
    const pad = members.find((m) => m.name === 'pads/a/p01')!;
    new DataView(pad.data!.buffer).setFloat32(12, stored, true);
    const { project } = await decoded(members);
    expect(project.groups.a[0].bpm).toBe(expected);
  });

  it('writes an unusable stored tempo back as 0.0', async () => {
    const members = deviceProjectMembers('EP-133');
    const pad = members.find((m) => m.name === 'pads/a/p01')!;
    new DataView(pad.data!.buffer).setFloat32(12, Number.NaN, true);
    const settings = members.find((m) => m.name === 'settings')!;
    new DataView(settings.data!.buffer).setFloat32(4, -3, true);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { project } = await decoded(members);
    expect(project.groups.a[0].bpm).toBeNull();
    expect(project.settings.bpm).toBe(0);
    expect(warn).toHaveBeenCalledWith(
      '[decodeSettings] Project BPM bytes 4-7 held -3; normalised to 0 and downstream will fall back to a safe default.',
    );
    const again = memberMap(await encodeProject(project));
    expect(again.get('pads/a/p01')!.slice(24, 32)).toBe('00000000');
    expect(again.get('settings')!.slice(8, 16)).toBe('00000000');
  });

  it('appends an added pad with a new header and drops a removed one', async () => {
    const { project } = await decoded(
      deviceProjectMembers('EP-133').filter((m) => m.name !== 'pads/d/p05'),
    );
    const removed = project.groups.b.shift()!;
    const added = { ...decodePad(padBytes({ soundId: 77, size: 27 }), 5) };
    project.groups.d.push(added);
    const entries = extractTar(await encodeProject(project));
    const names = entries.map((e) => e.name);
    expect(names).not.toContain('pads/b/p01');
    expect(names[names.length - 1]).toBe('pads/d/p05');
    expect(names.filter((n) => n === 'pads/d/p05')).toHaveLength(1);
    expect(removed.padNumber).toBe(1);
    const last = entries[entries.length - 1];
    expect(decodePad(last.buffer).soundId).toBe(77);
    expect(String.fromCharCode(...last.header!.subarray(257, 262))).toBe('\0\0\0\0\0');
  });

  it('carries members it does not decode, including pad names outside a-d and 1-12', async () => {
    const members: FixtureMember[] = [
      { name: 'pads/e/p01', data: padBytes({ soundId: 3, size: 27 }) },
      { name: 'pads/a/p13', data: padBytes({ soundId: 4, size: 27 }) },
      { name: 'settings', data: settingsBytes(222, 100) },
    ];
    const { archive, project } = await decoded(members);
    expect([...project.unknownEntries!.keys()]).toEqual(['pads/e/p01', 'pads/a/p13']);
    expect(project.groups.a).toEqual([]);
    expect(firstDifference(await encodeProject(project), archive)).toBe(-1);
  });

  it('never gives a project without settings a settings member in source order', async () => {
    const members = deviceProjectMembers('EP-1320').filter((m) => m.name !== 'settings');
    const { archive, project } = await decoded(members);
    expect(project.settings).toEqual({ bpm: 134, params: [], trailer: 0, trailingBytes: [0, 0] });
    expect(firstDifference(await encodeProject(project), archive)).toBe(-1);
  });

  it('lays out an empty archive fresh with a 222-byte settings member', async () => {
    const project = await decodeProject(new Uint8Array(1024), 'empty');
    expect(project.sourceEntries).toEqual([]);
    const names = extractTar(await encodeProject(project)).map((e) => [e.name, e.buffer.length]);
    expect(names).toEqual([
      ['pads', 0],
      ['pads/a', 0],
      ['pads/b', 0],
      ['pads/c', 0],
      ['pads/d', 0],
      ['patterns', 0],
      ['settings', 222],
    ]);
  });

  it('adds the patterns folder before patterns appended to a project without one', async () => {
    const members = deviceProjectMembers('EP-133').filter((m) => !m.name.startsWith('patterns'));
    const { project } = await decoded(members);
    project.patterns.set('b03', decodePattern(patternBytes(4, [{ tick: 5, pad: 2 }])));
    const names = extractTar(await encodeProject(project)).map((e) => e.name);
    expect(names.slice(-2)).toEqual(['patterns', 'patterns/b03']);
  });

  it('refuses an archive whose last entry runs past its end, keeping nothing of it', async () => {
    const archive = ownTar([
      { name: 'settings', data: settingsBytes(222, 99) },
      { name: 'notes.txt', data: new Uint8Array(600).fill(7) },
    ]);
    const cut = archive.subarray(0, 512 + 512 + 512 + 100);
    // The settings before the cut are whole, but a part of a project is not the project.
    await expect(decodeProject(cut, 'cut')).rejects.toThrow(
      'The project archive of cut is damaged and cut short: "notes.txt" declares 600 bytes, but only 100 follow.',
    );
  });

  it('fails the whole decode with the failing member message', async () => {
    const cases: Array<[string, Uint8Array, string]> = [
      ['pads/a/p01', new Uint8Array(25), 'Invalid pad file size: 25 bytes (expected at least 26)'],
      ['settings', new Uint8Array(219), 'Invalid settings file size: 219 bytes (expected 220-222)'],
      ['scenes', new Uint8Array(12), 'Invalid scenes file size: 12 bytes (minimum 13)'],
      ['patterns/a01', new Uint8Array(3), 'Invalid pattern file size: 3 bytes (minimum 4)'],
      ['fx_settings', new Uint8Array(7), 'Invalid fx_settings file size: 7 bytes (minimum 8)'],
      ['live', new Uint8Array(47), 'Invalid live file size: 47 bytes (expected 48)'],
    ];
    for (const [name, data, message] of cases) {
      await expect(decodeProject(ownTar([{ name, data }]), 'bad'), name).rejects.toThrow(message);
    }
  });
});

describe('member codecs', () => {
  it('reads a 26-byte pad with zero extras and writes it back as 26 bytes', () => {
    const raw = padBytes({ soundId: 5, size: 26 });
    const pad = decodePad(raw, 3);
    expect([pad.unknown2, pad.unknown3, pad.unknown4]).toEqual([0, 0, 0]);
    expect(pad.barsExponent).toBe(-1);
    expect(hex(encodePad(pad))).toBe(hex(raw));
  });

  it('reads the long pattern header and writes the event count it holds', () => {
    const raw = patternBytes(6, [{ tick: 0 }, { tick: 10, automationTarget: 8 }, { tick: 20 }]);
    const pattern = decodePattern(raw);
    expect(pattern.headerSize).toBe(6);
    expect(encodePattern(pattern)).toHaveLength(30);
    expect(hex(encodePattern(pattern))).toBe(hex(raw));
    const shorter = encodePattern({ ...pattern, events: pattern.events.slice(0, 2) });
    expect(shorter).toHaveLength(22);
    expect(new DataView(shorter.buffer).getUint16(4, true)).toBe(2);
  });

  it('stops at the last whole event of a pattern that claims more than it holds', () => {
    const events = [...Array(7)].map((_, i) => ({ tick: i * 10 }));
    const raw = new Uint8Array([...patternBytes(4, events, 10), 1, 2, 3]);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const pattern = decodePattern(raw);
    expect(pattern.events).toHaveLength(7);
    expect(pattern.eventCount).toBe(10);
    expect(warn.mock.calls).toEqual([['Pattern event 7 is truncated, stopping decode']]);
  });

  it('zeroes the unread bytes of a new automation event and keeps those of a stored one', () => {
    const fresh = encodePattern({
      version: 0,
      headerSize: 4,
      eventCount: 1,
      events: [{ type: 'automation', tick: 384, target: 4, value: 127 }],
    });
    expect(hex(fresh)).toBe('00000100' + '8001' + '0104' + '0000' + '7f00');
    const stored = decodePattern(patternBytes(4, [{ tick: 1, automationTarget: 2, value: 3 }]));
    const event = stored.events[0];
    expect(hex(encodePattern(stored)).slice(8)).toBe(hex(event.rawBytes!));
  });

  it('keeps a 221-byte settings member at its size with byte 220 untouched', () => {
    const raw = settingsBytes(221, 140);
    raw[220] = 9;
    const settings = decodeSettings(raw);
    expect(settings.trailingBytes).toEqual([0, 0]);
    expect(hex(encodeSettings(settings))).toBe(hex(raw));
    const edited = encodeSettings({ ...settings, bpm: 141, params: settings.params.map(() => 1) });
    expect(edited).toHaveLength(221);
    expect(edited[220]).toBe(9);
    expect(new DataView(edited.buffer).getFloat32(24 + 4 * 47, true)).toBe(1);
  });

  it('lays out a fresh scene table and writes scenes by list position', () => {
    const fresh = encodeScenes([{ sceneIndex: 5, groupA: 3, groupB: 4, groupC: 0, groupD: 1 }]);
    expect(fresh).toHaveLength(712);
    expect([fresh[0], fresh[5], fresh[6]]).toEqual([0, 4, 4]);
    expect([...fresh.subarray(7, 13)]).toEqual([3, 4, 0, 1, 4, 4]);
    expect(fresh[7 + 6 * 98 + 5]).toBe(4);
    expect(fresh.subarray(601).every((b) => b === 0)).toBe(true);
    expect(decodeScenes(fresh)).toHaveLength(99);
    expect(decodeScenes(new Uint8Array(13))).toHaveLength(1);
  });

  it('reads fx trailing bytes past the record end as zeros', () => {
    const fx144 = decodeFxSettings(new Uint8Array(144));
    expect(fx144.params).toHaveLength(34);
    expect(fx144.trailingBytes).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
    const raw = new Uint8Array(160);
    raw.set([1, 2, 3, 4, 5, 6, 7, 8], 152);
    expect(decodeFxSettings(raw).trailingBytes).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
  });

  it('reads the first 48 bytes of a longer live member', () => {
    const raw = new Uint8Array(50);
    raw[47] = 1;
    expect(decodeLiveState(raw).groupD[11]).toBe(1);
  });

  it('builds a model the codec encodes even from hand-made records', async () => {
    const model: ProjectModel = {
      name: 'made',
      groups: { ...emptyGroups(), a: [decodePad(padBytes({ soundId: 9, size: 29 }), 1)] },
      settings: { bpm: 100, params: [], trailer: 0, trailingBytes: [0, 0] },
      scenes: [],
      patterns: new Map(),
      sourceEntries: [],
      groupSummaries: [],
    };
    const back = await decodeProject(await encodeProject(model), 'again');
    expect(back.groups.a[0].soundId).toBe(9);
    expect(back.settings.bpm).toBe(100);
  });

  it('fills only missing sound names of assigned pads from the map', async () => {
    const project = await decodeProject(ownTar(deviceProjectMembers('EP-133')), 'x');
    project.groups.a[1].soundName = 'mine';
    const names = new Map([
      [11, 'kick'],
      [12, 'other'],
      [13, ''],
      [0, 'empty pad'],
    ]);
    enrichProjectSoundNames(project, names);
    expect(project.groups.a.slice(0, 5).map((p) => p.soundName)).toEqual([
      'kick',
      'mine',
      undefined,
      undefined,
      undefined,
    ]);
  });
});
