import { describe, expect, it } from 'vitest';
import { writeTar as emulatorTar } from '../../testing/device-emulator';
import type { DeviceModelId } from '../../device';
import { decodeProject, encodeProject, extractTar } from '../../project-codec';
import {
  deviceProjectMembers,
  settingsBytes,
  type FixtureMember,
} from '../../project-codec/testing/projectFixtures';
import { convertProjectForModel } from './convertProject';

async function project(model: DeviceModelId, edit?: (members: FixtureMember[]) => FixtureMember[]) {
  const members = deviceProjectMembers(model);
  const archive = emulatorTar((edit ? edit(members) : members).map((m) => ({ ...m })));
  return decodeProject(archive, 'Song');
}

const messages = (issues: { message: string }[]) => issues.map((i) => i.message);

describe('converting a project between models', () => {
  it('EP-40 to EP-133: drops synth pads, shrinks records and turns slot-7 effects off', async () => {
    const source = await project('EP-40');
    const sourceCopy = structuredClone(source);
    const { project: out, report } = convertProjectForModel(source, 'EP-40', 'EP-133');

    expect(source).toEqual(sourceCopy);
    expect(report.droppedPads).toEqual([
      { group: 'c', padNumber: 1, soundId: 1001, reason: 'synth' },
    ]);
    expect(out.groups.c.map((p) => p.padNumber)).not.toContain(1);
    const a1Before = source.groups.a[0].rawBytes!;
    expect([...out.groups.a[0].rawBytes!]).toEqual([...a1Before.subarray(0, 27)]);
    expect(out.groups.a[1].playMode).toBe(0);
    expect(out.groups.a[1].rawBytes![23]).toBe(0);
    for (const pattern of out.patterns.values()) {
      expect(pattern.headerSize).toBe(4);
      expect(pattern.version & 0xff).toBe(0);
      expect(pattern.version & 0xff00).toBe(0x0300);
    }
    expect(out.fxSettings!.effectType).toBe(0);
    expect(out.fxSettings!.params).toHaveLength(34);
    expect(report.issues).toEqual([
      {
        severity: 'warning',
        code: 'play-mode-normalised',
        message:
          'Pad A2: BPM-synced loop play mode is EP-40 only; changed to one-shot (the BPM time-stretch setting is kept)',
        group: 'a',
        padNumber: 2,
      },
      {
        severity: 'warning',
        code: 'synth-pad-dropped',
        message:
          'Pad C1: Super Tone synth sounds only exist on the EP-40, so this pad cannot carry over and was removed',
        group: 'c',
        padNumber: 1,
      },
      {
        severity: 'info',
        code: 'pads-resized',
        message: "47 pad record(s) rewritten in the K.O. II's 27-byte form",
      },
      {
        severity: 'info',
        code: 'pattern-headers-converted',
        message: '2 pattern file(s) rewritten with the 4-byte header the target expects',
      },
      {
        severity: 'warning',
        code: 'fx-slot7-disabled',
        message:
          'The PHA effect has no equivalent on the K.O. II; the master effect was set to OFF',
      },
      {
        severity: 'info',
        code: 'fx-resized',
        message: 'Effects settings rewritten in the 144-byte form (was 160)',
      },
    ]);
    expect(report.padsCarried).toBe(11);
    expect(report.patternsCarried).toBe(2);
    expect(report.referencedSoundIds).toEqual([11, 12, 13, 14, 21, 22, 23, 24, 32, 33, 34]);
    expect(out.groupSummaries[2].assignedPads).toBe(3);

    const members = new Map(extractTar(await encodeProject(out)).map((e) => [e.name, e.buffer]));
    expect(members.has('pads/c/p01')).toBe(false);
    expect(members.get('pads/b/p07')).toHaveLength(27);
    expect(members.get('patterns/a01')).toHaveLength(4 + 3 * 8);
    expect(members.get('fx_settings')).toHaveLength(144);
    expect(new DataView(members.get('fx_settings')!.buffer).getUint32(4, true)).toBe(0);
  });

  it('EP-133 to EP-40: grows records, fills new effect parameters and trailing bytes', async () => {
    const source = await project('EP-133');
    const { project: out, report } = convertProjectForModel(source, 'EP-133', 'EP-40');
    const pad = out.groups.a[0];
    expect(pad.rawBytes).toHaveLength(29);
    expect([...pad.rawBytes!.subarray(0, 27)]).toEqual([...source.groups.a[0].rawBytes!]);
    expect([pad.rawBytes![27], pad.rawBytes![28], pad.unknown3, pad.unknown4]).toEqual([
      0, 0, 0, 0,
    ]);
    const pattern = out.patterns.get('a01')!;
    expect([pattern.headerSize, pattern.version & 0xff]).toEqual([6, 1]);
    const fx = out.fxSettings!;
    expect(fx.rawBytes).toHaveLength(160);
    expect(fx.params.slice(0, 34)).toEqual(source.fxSettings!.params);
    expect(fx.params.slice(34)).toEqual([0, 0.5]);
    expect(fx.trailingBytes).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
    expect(fx.effectType).toBe(2);
    expect(report.droppedPads).toEqual([]);
    expect(messages(report.issues)).toContain(
      'Effects settings rewritten in the 160-byte form (was 144)',
    );
    const encoded = new Map(extractTar(await encodeProject(out)).map((e) => [e.name, e.buffer]));
    expect(encoded.get('patterns/a01')).toHaveLength(6 + 3 * 8);
  });

  it('EP-133 to EP-1320: settings shrink to 220 bytes, warning only when bytes are lost', async () => {
    const cases: Array<[[number, number], string, string]> = [
      [[0, 0], 'info', 'Project settings rewritten in the 220-byte form (was 222)'],
      [
        [5, 0],
        'warning',
        'Project settings rewritten in the 220-byte form; 2 trailing byte(s) of newer-firmware settings could not be carried',
      ],
    ];
    for (const [trailing, severity, message] of cases) {
      const source = await project('EP-133', (members) =>
        members.map((m) =>
          m.name === 'settings' ? { ...m, data: settingsBytes(222, 128.5, trailing) } : m,
        ),
      );
      const { project: out, report } = convertProjectForModel(source, 'EP-133', 'EP-1320');
      expect(out.settings.rawBytes).toHaveLength(220);
      expect(out.settings.trailingBytes).toEqual([0, 0]);
      expect(report.issues.filter((i) => i.code === 'settings-resized')).toEqual([
        { severity, code: 'settings-resized', message },
      ]);
      // 27-byte pads and 4-byte pattern headers are already the target's form.
      expect(report.issues.map((i) => i.code)).not.toContain('pattern-headers-converted');
      const pads = report.issues.find((i) => i.code === 'pads-resized');
      expect(pads?.message).toBe("24 pad record(s) rewritten in the Medieval's 27-byte form");
    }
  });

  it('EP-1320 to EP-40 keeps effect type 7 and says the effect differs', async () => {
    const { project: out, report } = convertProjectForModel(
      await project('EP-1320'),
      'EP-1320',
      'EP-40',
    );
    expect(out.fxSettings!.effectType).toBe(7);
    expect(messages(report.issues)).toContain(
      "Effect slot 7 differs between devices: the source's DIM becomes PHA on the Riddim (same knob positions, different effect)",
    );
  });

  it('EP-40 to EP-1320 plays a BPM-synced loop pad one-shot and keeps its time mode', async () => {
    const source = await project('EP-40', (members) =>
      members.map((m) => {
        if (m.name !== 'pads/a/p02') return m;
        const data = m.data!.slice();
        data[21] = 1;
        return { ...m, data };
      }),
    );
    const { project: out } = convertProjectForModel(source, 'EP-40', 'EP-1320');
    const pad = out.groups.a[1];
    expect([pad.playMode, pad.timeMode, pad.bpm]).toEqual([0, 1, 120]);
  });

  it('never gives a project without a settings member one', async () => {
    const source = await project('EP-133', (m) => m.filter((x) => x.name !== 'settings'));
    const { project: out, report } = convertProjectForModel(source, 'EP-133', 'EP-1320');
    expect(report.issues.map((i) => i.code)).not.toContain('settings-resized');
    const names = extractTar(await encodeProject(out)).map((e) => e.name);
    expect(names).not.toContain('settings');
  });

  it('refuses to convert a project to its own model', async () => {
    expect(() => convertProjectForModel(structuredClone(emptyish), 'EP-40', 'EP-40')).toThrow(
      'Source and target device are both EP-40; nothing to convert',
    );
  });
});

const emptyish = {
  name: 'x',
  groups: { a: [], b: [], c: [], d: [] },
  settings: { bpm: 134, params: [], trailer: 0, trailingBytes: [0, 0] as [number, number] },
  scenes: [],
  patterns: new Map(),
  sourceEntries: [],
  groupSummaries: [],
};
