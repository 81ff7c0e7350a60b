// Data safety on the emulated device for backups that are not whole: a damaged sound or project,
// a lost or broken list of contents, doubled members, a backup that was partial when it was made,
// and restores that need a second run. Each row checks the user's text and the device state.
import 'fake-indexeddb/auto';
import { unzipSync, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import {
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
  deviceRecordWavOptions,
  extractWavPcm,
} from '../../audio';
import { parseBackupArchive } from '../../project-codec';
import { settingsNoticeText } from '../views/restoreTexts';
import { uncheckedWritten } from '../restore/restoreOutcome';
import { snapshotDevice, withoutLoopPoints, type DeviceSnapshot } from './deviceFill';
import {
  backedUpThenCleared,
  editedArchive,
  filledDevice,
  projectNode,
  soundsOn,
  unplugAtProject,
} from './dataSafetyRig';

const NOTHING_WRITTEN = 'Nothing was written to the device.';
const writesIn = (requests: string[]) =>
  requests.filter((r) => r === 'upload' || r === 'setMetadata' || r === 'delete');
const memberOf = (members: Record<string, Uint8Array>, slot: number) =>
  Object.keys(members).find((n) => n.startsWith(`/sounds/${String(slot).padStart(3, '0')}`))!;
const projectOf = (snapshot: DeviceSnapshot, id: string) =>
  snapshot.projects.find((p) => p.name === id);

/** The manifest with a change made to it, written back into its member. */
function editManifest(
  members: Record<string, Uint8Array>,
  edit: (m: Record<string, unknown>) => void,
) {
  const manifest = JSON.parse(new TextDecoder().decode(members['/manifest.json']));
  edit(manifest);
  members['/manifest.json'] = new TextEncoder().encode(JSON.stringify(manifest));
}

describe('a backup with one damaged member', () => {
  it('names it and writes nothing, then restores everything else once the user chooses to', async () => {
    const f = await backedUpThenCleared('EP-1320');
    const damagedSlot = f.fill.slots[1];
    const members = unzipSync(new Uint8Array(await f.archive.arrayBuffer()));
    const sound = memberOf(members, damagedSlot);
    // stored, so the flipped bit stays in the member's bytes and only its CRC-32 tells
    const zip = zipSync(members, { level: 0 });
    const tail = members[sound].subarray(members[sound].length - 64);
    zip[Buffer.from(zip).indexOf(Buffer.from(tail)) + 10] ^= 0x04;

    const sent = f.requests.length;
    await f.controller.loadBackupFile(new Blob([zip as BlobPart]));
    const text = `The backup is damaged: ${sound} does not match its checksum. ${NOTHING_WRITTEN}`;
    expect(f.controller.getState()).toMatchObject({
      error: text,
      pendingRestore: null,
      damagedBackup: { damaged: [{ member: sound, slot: damagedSlot }] },
    });
    expect(snapshotDevice(f.emulator)).toEqual(f.cleared);

    await f.controller.restoreEverythingElse();
    const state = f.controller.getState();
    expect(state).toMatchObject({ error: null, damagedBackup: null });
    expect(state.restorePreview?.checks?.damaged.map((d) => d.member)).toEqual([sound]);
    expect(state.restorePreview?.slotsInBackup).not.toContain(damagedSlot);
    expect(writesIn(f.requests.slice(sent))).toEqual([]);

    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      new RegExp(
        `^Partial restore! Uploaded 7 samples, 9 projects, skipped 0\\..* Not brought back: the sound for slot ${damagedSlot}, whose file in the backup is damaged$`,
      ),
    );
    const after = withoutLoopPoints(snapshotDevice(f.emulator));
    const expected = withoutLoopPoints(f.before);
    expect(after.sounds).toEqual(expected.sounds.filter((s) => s.slot !== damagedSlot));
    expect(after.projects).toEqual(expected.projects);
  });
});

describe('project archives inside a backup', () => {
  /** An older backup: its manifest records no project checksums, so only the tar itself tells. */
  const older = (members: Record<string, Uint8Array>) =>
    editManifest(members, (m) => {
      delete m.projectChecksums;
      delete m.unchecked;
    });
  const firstHeaderFlipped = (tar: Uint8Array) => {
    const out = tar.slice();
    out[3] ^= 0x20;
    return out;
  };

  it.each([
    [
      'a text in place of the tar (older backup)',
      (m: Record<string, Uint8Array>) => {
        older(m);
        m['/projects/P01.tar'] = new TextEncoder()
          .encode('not a project '.repeat(64))
          .slice(0, 900);
      },
      /\/projects\/P01\.tar is not a project the device can read \(the project archive is damaged: the header of ".*" does not match its checksum\)/,
    ],
    [
      'a tar cut to 700 bytes (older backup)',
      (m: Record<string, Uint8Array>) => {
        older(m);
        m['/projects/P01.tar'] = m['/projects/P01.tar'].slice(0, 700);
      },
      /\/projects\/P01\.tar is not a project the device can read \(the project archive is damaged and cut short: it ends after ".*", before its end marker\)/,
    ],
    [
      'a tar with a damaged header checksum (older backup)',
      (m: Record<string, Uint8Array>) => {
        older(m);
        m['/projects/P01.tar'] = firstHeaderFlipped(m['/projects/P01.tar']);
      },
      /\/projects\/P01\.tar is not a project the device can read \(the project archive is damaged: the header of ".*" does not match its checksum\)/,
    ],
    [
      'another whole project in place of P01',
      (m: Record<string, Uint8Array>) => {
        m['/projects/P01.tar'] = m['/projects/P04.tar'];
      },
      /\/projects\/P01\.tar does not match its checksum/,
    ],
  ])('refuses %s before any write, and restores the rest without it', async (name, edit, why) => {
    const f = await backedUpThenCleared('EP-133');
    const archive = await editedArchive(f.archive, edit);
    // the edited copy is itself a readable archive: only its project tells it apart
    expect(
      (await parseBackupArchive(archive, undefined, { setAsideDamaged: true })).samples.size,
    ).toBe(f.fill.slots.length);
    const sent = f.requests.length;
    await f.controller.loadBackupFile(archive);
    const error = f.controller.getState().error!;
    expect(error).toMatch(
      new RegExp(`^The backup is damaged: ${why.source}\\. ${NOTHING_WRITTEN}$`),
    );
    expect(f.controller.getState().pendingRestore).toBeNull();
    await expect(f.controller.executeRestore()).rejects.toThrow('No backup loaded for restore');
    expect(writesIn(f.requests.slice(sent))).toEqual([]);
    expect(snapshotDevice(f.emulator)).toEqual(f.cleared);

    await f.controller.restoreEverythingElse();
    expect(await f.controller.executeRestore()).toBe(true);
    // what an older backup restores, nothing checked, it says so
    const unchecked = name.includes('(older backup)')
      ? '. Not checked: projects P02, P03, P04, P05, P06, P07, P08 and P09, for which the backup holds no checksum recorded on the device'
      : '';
    expect(f.controller.getState().progress?.message).toMatch(
      new RegExp(
        `^Partial restore! Uploaded 8 samples, 8 projects,.* Not brought back: project P01, whose file in the backup is damaged${unchecked}$`,
      ),
    );
    const after = snapshotDevice(f.emulator);
    expect(projectOf(after, '01')).toEqual(projectOf(f.cleared, '01'));
    expect(after.projects.filter((p) => p.name !== '01')).toEqual(
      f.before.projects.filter((p) => p.name !== '01'),
    );
    expect(withoutLoopPoints(after).sounds).toEqual(withoutLoopPoints(f.before).sounds);
  });

  it('restores an older backup whose whole projects carry no checksums', async () => {
    const f = await backedUpThenCleared('EP-40');
    await f.controller.loadBackupFile(await editedArchive(f.archive, older));
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      /^Restore complete! .*\. Not checked: projects P01, P02, P03, P04, P05, P06, P07, P08 and P09, for which the backup holds no checksum recorded on the device$/,
    );
    expect(withoutLoopPoints(snapshotDevice(f.emulator))).toEqual(withoutLoopPoints(f.before));
  });
});

describe('a backup whose manifest is missing', () => {
  const SLASHED = 7;

  /** A filled device with a sound whose name holds a "/", backed up and cleared. */
  async function withSlashedName() {
    const f = await filledDevice('EP-133');
    f.emulator.fs.putSound(SLASHED, new Uint8Array(800).fill(7), {
      name: 'snare/hat',
      channels: 1,
      samplerate: 46875,
      format: 's16',
      'sound.rootnote': 52,
      'sound.pan': -10,
      'sound.amplitude': 70,
    });
    return backedUpThenCleared('EP-133', f);
  }

  it("takes every sound's name and settings from its own WAV", async () => {
    const f = await withSlashedName();
    const archive = await editedArchive(f.archive, (m) => delete m['/manifest.json']);
    await f.controller.loadBackupFile(archive);
    const checks = f.controller.getState().restorePreview?.checks;
    expect(checks?.settingsNotKept).toEqual({ partly: [], none: [], defaults: [] });
    expect(await f.controller.executeRestore()).toBe(true);
    const after = withoutLoopPoints(snapshotDevice(f.emulator));
    const before = withoutLoopPoints(f.before);
    expect(after.sounds.map((s) => [s.slot, s.pcm])).toEqual(
      before.sounds.map((s) => [s.slot, s.pcm]),
    );
    // every key the device had comes back as it was (files may add the device's defaults)
    for (const [i, sound] of after.sounds.entries())
      expect(sound.metadata).toMatchObject(before.sounds[i].metadata);
    expect(f.emulator.fs.sound(SLASHED)?.metadata.name).toBe('snare/hat');
  });

  it('says before restoring which settings an older backup cannot bring back, and keeps the rest', async () => {
    const f = await withSlashedName();
    const parsed = await parseBackupArchive(f.archive);
    // the backup as older versions wrote it: its WAVs hold only the TNGE keys
    const archive = await editedArchive(f.archive, (m) => {
      delete m['/manifest.json'];
      for (const [slot, sample] of parsed.samples)
        m[memberOf(m, slot)] = buildDeviceSampleWav(
          sample.data,
          deviceMetadataToWavOptions(sample.metadata),
        );
    });
    expect(
      extractWavPcm(
        unzipSync(new Uint8Array(await archive.arrayBuffer()))['/sounds/007 snarehat.wav'],
      ),
    ).toEqual(new Uint8Array(800).fill(7));
    const sent = f.requests.length;
    await f.controller.loadBackupFile(archive);
    const checks = f.controller.getState().restorePreview?.checks;
    const every = [...parsed.samples.keys()].sort((a, b) => a - b);
    // those WAVs were written with the format's defaults filled in, which the preview says too
    expect(checks?.settingsNotKept).toEqual({ partly: every, none: [], defaults: every });
    expect(writesIn(f.requests.slice(sent))).toEqual([]);
    expect(await f.controller.executeRestore()).toBe(true);
    const slashed = f.emulator.fs.sound(SLASHED)!.metadata;
    expect(slashed).toMatchObject({
      name: 'snarehat',
      'sound.rootnote': 52,
      'sound.pan': -10,
      'sound.amplitude': 70,
    });
  });
});

describe('a backup whose manifest is missing, on every model', () => {
  const FACTORY = [1, 2, 3];

  /** A filled device (with three factory sounds on the EP-1320), backed up and cleared. */
  async function filledWithFactory(model: 'EP-133' | 'EP-40' | 'EP-1320') {
    const f = await filledDevice(model);
    if (model === 'EP-1320')
      for (const slot of FACTORY)
        f.emulator.fs.putSound(slot, new Uint8Array(600).fill(slot), {
          name: `factory ${slot}`,
          channels: 1,
          samplerate: 46875,
          format: 's16',
        });
    return backedUpThenCleared(model, f);
  }

  // Older backups wrote every WAV with the sound format's defaults filled in.
  const wavs = {
    'as written now': (data: Uint8Array, meta: Record<string, unknown> | null) =>
      buildDeviceSampleWav(data, deviceRecordWavOptions(meta)),
    'with the defaults older backups filled in': (
      data: Uint8Array,
      meta: Record<string, unknown> | null,
    ) => buildDeviceSampleWav(data, { ...deviceRecordWavOptions(meta), fillDefaults: true }),
  };

  it.each(
    (['EP-133', 'EP-40', 'EP-1320'] as const).flatMap((model) =>
      Object.keys(wavs).map((form) => [model, form] as const),
    ),
  )('%s, WAVs %s: restores, leaves factory sounds alone', async (model, form) => {
    const f = await filledWithFactory(model);
    const full = await parseBackupArchive(f.archive);
    const archive = await editedArchive(f.archive, (m) => {
      delete m['/manifest.json'];
      for (const [slot, sample] of full.samples)
        m[memberOf(m, slot)] = wavs[form as keyof typeof wavs](sample.data, sample.metadata);
    });
    const sent = f.requests.length;
    await f.controller.loadBackupFile(archive);
    expect(f.controller.getState().error).toBeNull();
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(/^Restore complete!/);
    const after = withoutLoopPoints(snapshotDevice(f.emulator));
    const before = withoutLoopPoints(f.before);
    expect(after.sounds.map((s) => [s.slot, s.pcm])).toEqual(
      before.sounds.map((s) => [s.slot, s.pcm]),
    );
    // Factory sounds stay as the device holds them; nothing is written to them.
    for (const slot of model === 'EP-1320' ? FACTORY : [])
      expect(after.sounds.find((s) => s.slot === slot)?.metadata).toEqual(
        before.sounds.find((s) => s.slot === slot)?.metadata,
      );
    if (form === 'as written now') {
      // No key beyond the device's own record comes back.
      for (const [i, sound] of after.sounds.entries())
        expect(Object.keys(sound.metadata).sort()).toEqual(
          Object.keys(before.sounds[i].metadata).sort(),
        );
    }
    expect(writesIn(f.requests.slice(sent)).length).toBeGreaterThan(0);
  });

  it('EP-1320: neither the preview nor the last line calls the factory sounds it leaves alone unchecked', async () => {
    const f = await filledWithFactory('EP-1320');
    const full = await parseBackupArchive(f.archive);
    const archive = await editedArchive(f.archive, (m) => {
      delete m['/manifest.json'];
      for (const [slot, sample] of full.samples)
        m[memberOf(m, slot)] = wavs['as written now'](sample.data, sample.metadata);
    });
    await f.controller.loadBackupFile(archive);
    const preview = f.controller.getState().restorePreview!;
    expect(preview.analysis!.exactMatches).toEqual(FACTORY);
    const users = [...full.samples.keys()].filter((slot) => !FACTORY.includes(slot));
    expect(
      uncheckedWritten(preview.checks!.unchecked, preview.analysis!.exactMatches).sounds,
    ).toEqual(users);
    expect(await f.controller.executeRestore()).toBe(true);
    const last = f.controller.getState().progress!.message;
    expect(last).toMatch(/^Restore complete! Uploaded 8 samples, 9 projects, skipped 3\./);
    expect(last).toMatch(/Not checked: .*the sounds for slots 221, 222, /);
    expect(last).not.toMatch(/slots 1, 2, 3/);
  });

  // The preview names only the sounds that come back with other settings than the device had:
  // the factory sounds the restore leaves alone are not among them.
  it.each([
    [
      'settings keys only',
      (data: Uint8Array, meta: Record<string, unknown> | null) =>
        buildDeviceSampleWav(data, deviceMetadataToWavOptions(meta)),
      /^The sounds in slots (\d+, )*\d+ have only the settings their files hold /,
    ],
    [
      'the defaults older backups filled in',
      wavs['with the defaults older backups filled in'],
      /^The sounds in slots (\d+, )*\d+ take their settings from files that may hold the sound format's default values where the device held none /,
    ],
  ] as const)(
    'EP-1320, WAVs with %s: the preview names the user sounds, not the factory ones',
    async (_, wav, notice) => {
      const f = await filledWithFactory('EP-1320');
      const full = await parseBackupArchive(f.archive);
      const archive = await editedArchive(f.archive, (m) => {
        delete m['/manifest.json'];
        for (const [slot, sample] of full.samples)
          m[memberOf(m, slot)] = wav(sample.data, sample.metadata);
      });
      await f.controller.loadBackupFile(archive);
      const preview = f.controller.getState().restorePreview!;
      const text = settingsNoticeText(preview.checks!, preview.analysis);
      expect(text).toMatch(notice);
      const named = new Set(
        [...text.matchAll(/slots? ((?:\d+, )*\d+)/g)].flatMap((m) => m[1].split(', ').map(Number)),
      );
      const users = [...full.samples.keys()].filter((slot) => !FACTORY.includes(slot));
      expect([...named].sort((a, b) => a - b)).toEqual(users.sort((a, b) => a - b));
    },
  );
});

describe('a backup whose contents cannot be read', () => {
  it('names a list of contents that is not valid JSON, and changes nothing', async () => {
    const f = await backedUpThenCleared('EP-133');
    const archive = await editedArchive(f.archive, (m) => {
      m['/manifest.json'] = m['/manifest.json'].slice(0, 40);
    });
    await f.controller.loadBackupFile(archive);
    expect(f.controller.getState().error).toBe(
      'The backup is damaged: /manifest.json is not valid JSON, so its contents cannot be read. Nothing was changed on the device.',
    );
    expect(f.controller.getState().pendingRestore).toBeNull();
    expect(snapshotDevice(f.emulator)).toEqual(f.cleared);
  });

  it('names a member the archive holds twice, and changes nothing', async () => {
    const f = await backedUpThenCleared('EP-133');
    const members = unzipSync(new Uint8Array(await f.archive.arrayBuffer()));
    const first = memberOf(members, 1);
    const copy = first.replace('/sounds/001', '/sounds/00X');
    members[copy] = members[first];
    const zip = zipSync(members);
    // rename the copy in both of its headers, so the archive lists one name twice
    const name = new TextEncoder().encode(first);
    let at = Buffer.from(zip).indexOf(copy);
    while (at >= 0) {
      zip.set(name, at);
      at = Buffer.from(zip).indexOf(copy);
    }
    await f.controller.loadBackupFile(new Blob([zip as BlobPart]));
    expect(f.controller.getState().error).toBe(
      `The backup is damaged: the archive lists ${first} twice. ${NOTHING_WRITTEN}`,
    );
    expect(snapshotDevice(f.emulator)).toEqual(f.cleared);
  });
});

describe('a restore of a backup that was partial when it was made', () => {
  it('says it was partial and what it could not bring back', async () => {
    const f = await filledDevice('EP-133');
    const before = snapshotDevice(f.emulator);
    unplugAtProject(f, 3);
    expect(await f.controller.backupDevice()).toBe(false);
    expect(await f.controller.keepPartialBackup()).toBe(true);
    await f.reconnect();
    expect(await f.controller.performFactoryReset()).toBe(true);
    const cleared = snapshotDevice(f.emulator);

    await f.controller.loadBackupFile(f.saved[0].blob);
    expect(await f.controller.executeRestore()).toBe(true);
    const message = f.controller.getState().progress?.message;
    expect(message).toMatch(/^Partial restore! Uploaded 8 samples, 2 projects, skipped 0/);
    expect(message).toMatch(
      /Not brought back: projects P03, P04, P05, P06, P07, P08, P09, which could not be read from the device when the backup was made$/,
    );
    const after = snapshotDevice(f.emulator);
    expect(withoutLoopPoints(after).sounds).toEqual(withoutLoopPoints(before).sounds);
    for (const id of ['01', '02']) expect(projectOf(after, id)).toEqual(projectOf(before, id));
    for (const id of ['03', '04', '09'])
      expect(projectOf(after, id)).toEqual(projectOf(cleared, id));
  });
});

describe('a restore that needs a second run', () => {
  it('keeps the backup after "Restore incomplete!", reads the device again, and counts loop points over both runs', async () => {
    const f = await backedUpThenCleared('EP-40');
    f.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0, fileId: projectNode(f, 4) },
      action: { kind: 'refuse', status: 1, text: 'busy' },
    });
    await f.controller.loadBackupFile(f.archive);
    expect(await f.controller.executeRestore()).toBe(true);
    const first = f.controller.getState();
    expect(first.progress?.message).toMatch(
      /^Restore incomplete! .*\. 1 sound lost its loop points: the device does not take them back$/,
    );
    expect(first.pendingRestore).not.toBeNull();
    // the preview says what is left: every sound is on the device now
    expect(first.restorePreview?.analysis).toMatchObject({
      uploadSlots: [],
      relocateSlots: new Map(),
    });
    expect(first.restorePreview?.analysis?.exactMatches).toHaveLength(f.fill.slots.length);

    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState()).toMatchObject({ pendingRestore: null });
    expect(f.controller.getState().progress?.message).toMatch(
      /^Restore complete! Uploaded 0 samples, 9 projects, skipped 8\. 1 sound lost its loop points: the device does not take them back$/,
    );
    expect(withoutLoopPoints(snapshotDevice(f.emulator))).toEqual(withoutLoopPoints(f.before));
  });

  it.each([
    ['unplugged as the device answers its settings write', 'unplug' as const],
    ['cancelled as its upload was answered', 'cancel' as const],
  ])('counts the looped sound of a first run %s, which the retry skips', async (_, stop) => {
    const f = await backedUpThenCleared('EP-133');
    const looped = f.fill.loopedSlot;
    if (stop === 'unplug') {
      // the sound and its settings land, the answer never comes back
      f.emulator.addFault({
        when: { command: 5, sub: 7, phase: 1, fileId: looped },
        action: { kind: 'disconnect', afterActing: true },
      });
    } else {
      const write = f.connection.writeSound;
      f.connection.writeSound = async (upload) => {
        const answer = await write(upload);
        if (upload.slot === looped) f.controller.cancelOperation();
        return answer;
      };
    }
    await f.controller.loadBackupFile(f.archive);
    expect(await f.controller.executeRestore()).toBe(false);
    expect(soundsOn(f)).toContain(looped);
    if (stop === 'unplug') await f.reconnect();
    await f.controller.refreshRestorePreview();
    // the retry skips the looped sound: it is on the device already
    expect(f.controller.getState().restorePreview?.analysis?.exactMatches).toContain(looped);
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      /^Restore complete! .*\. 1 sound lost its loop points: the device does not take them back$/,
    );
    expect(withoutLoopPoints(snapshotDevice(f.emulator))).toEqual(withoutLoopPoints(f.before));
  });

  it('counts the loop points an unplugged first run lost, and its preview follows the device back', async () => {
    const f = await backedUpThenCleared('EP-133');
    expect(f.fill.slots.indexOf(f.fill.loopedSlot)).toBe(4);
    f.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0 },
      after: 5,
      action: { kind: 'disconnect' },
    });
    await f.controller.loadBackupFile(f.archive);
    expect(await f.controller.executeRestore()).toBe(false);
    expect(soundsOn(f)).toEqual(f.fill.slots.slice(0, 5));

    await f.reconnect();
    await f.controller.refreshRestorePreview();
    expect(f.controller.getState().restorePreview?.analysis?.uploadSlots).toEqual(
      f.fill.slots.slice(5),
    );
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      /^Restore complete! Uploaded 3 samples, 9 projects, skipped 5\. 1 sound lost its loop points: the device does not take them back$/,
    );
    expect(withoutLoopPoints(snapshotDevice(f.emulator))).toEqual(withoutLoopPoints(f.before));
  });
});
