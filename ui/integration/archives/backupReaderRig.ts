// Test support: a real backup of an emulated device, and what every reader of backups answers
// for a file made from it: Backup & Restore's load, the project library's import of a ".pak"
// and of a ".ppak", the backup library's "Load projects", and, over what the library took, a
// set backup read back by the restore's reader and the viewer.
import { unzipSync } from 'fflate';
import { expect } from 'vitest';
import {
  emulatedBackupController,
  emulatedBackupDevice,
} from '../../backup/testing/emulatedBackupDevice';
import type { RestoreChecks } from '../../backup/restore/restoreChecks';
import {
  DamagedArchiveError,
  importProjectArchive,
  listProjects,
  type ImportResult,
} from '../../library';
import { freshLibraryDatabase } from '../../library/testing/libraryHarness';
import { projectArchive } from '../../library/testing/pushFixtures';
import { loadBackupForRestore, soundPayload, type DamagedMember } from '../../project-codec';
import { createProjectSet } from '../../projects';
import { backupProjectSet } from '../../projects/sets/setOperations';
import { loadLibraryProject } from '../../project-viewer/view/projectLoading';

export type Members = Record<string, Uint8Array>;

const SETTINGS = { channels: 1, samplerate: 46875, format: 's16' };
export const NOTHING_ADDED = 'Nothing was added to the library.';
/** The sound the damaged backups change; P01 plays it. */
export const CHANGED = 2;
/** A sound no project plays. */
export const UNPLAYED = 300;
export const ORIGINAL: Record<number, Uint8Array> = {
  2: new Uint8Array(400).fill(3),
  3: new Uint8Array(300).fill(5),
  300: new Uint8Array(200).fill(9),
};

/**
 * An emulated EP-133 with sounds 2, 3 and 300, P01 playing 2 and 3, P02 playing 3 (no project
 * plays 300), and its backup state.
 */
export async function readerDevice() {
  const emulated = await emulatedBackupDevice({ model: 'EP-133', sounds: [] });
  const fs = emulated.emulator.fs;
  fs.putSound(2, ORIGINAL[2], { ...SETTINGS, name: 'snare/hat' });
  fs.putSound(3, ORIGINAL[3], { ...SETTINGS, name: 'kick' });
  fs.putSound(300, ORIGINAL[300], { ...SETTINGS, name: 'spare' });
  fs.createProject(
    1,
    projectArchive([
      ['a', 1, 2],
      ['b', 4, 3],
    ]),
  );
  fs.createProject(2, projectArchive([['c', 2, 3]]));
  return { emulated, ...emulatedBackupController(emulated) };
}

/** The members of that device's full backup, as its own backup writes them. */
export async function backupMembers(): Promise<Members> {
  const { controller, saved } = await readerDevice();
  expect(await controller.backupDevice()).toBe(true);
  return unzipSync(new Uint8Array(await saved[0].blob.arrayBuffer()));
}

export const text = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
export const manifestOf = (m: Members) =>
  JSON.parse(new TextDecoder().decode(m['/manifest.json'])) as Record<string, unknown>;
/** The member of a slot's sound. */
export const soundOf = (m: Members, slot: number) =>
  Object.keys(m).find((n) => n.startsWith(`/sounds/${String(slot).padStart(3, '0')}`))!;

export function editManifest(m: Members, edit: (manifest: Record<string, unknown>) => void) {
  const manifest = manifestOf(m);
  edit(manifest);
  m['/manifest.json'] = text(manifest);
}

/** The members with one byte of a slot's sound changed (the ZIP's own checksums still hold). */
export function withChangedSound(m: Members, slot = CHANGED): Members {
  const name = soundOf(m, slot);
  const wav = m[name].slice();
  wav[wav.length - 10] ^= 0x01;
  return { ...m, [name]: wav };
}

/** The restore's words with the library's ending, as every import must say them. */
export const forLibrary = (refusal: string) =>
  refusal
    .replace('Nothing was written to the device.', NOTHING_ADDED)
    .replace('Nothing was changed on the device.', NOTHING_ADDED)
    .replace('which one to restore. Nothing was loaded.', `which one to import. ${NOTHING_ADDED}`)
    .replace('and load it again.', 'and import it again.');

/** What Backup & Restore answers when the file is loaded for a restore. */
export interface RestoreAnswer {
  refusal?: string;
  damaged?: DamagedMember[];
  checks?: RestoreChecks;
  /** The loaded backup's PCM per slot, when it loaded. */
  loaded?: Map<number, Uint8Array>;
  /** With damaged members: what loading everything else would show (the rest's preview). */
  rest?: RestoreAnswer;
}

export async function restoreAnswer(
  bytes: Uint8Array,
  rig?: Awaited<ReturnType<typeof readerDevice>>,
): Promise<RestoreAnswer> {
  const { controller } = rig ?? (await readerDevice());
  await controller.loadBackupFile(new Blob([bytes as BlobPart]));
  const answer = loadedAnswer(controller.getState());
  if (answer.damaged) {
    await controller.restoreEverythingElse();
    answer.rest = loadedAnswer(controller.getState());
    controller.cancelRestore();
  }
  return answer;
}

function loadedAnswer(
  state: ReturnType<Awaited<ReturnType<typeof readerDevice>>['controller']['getState']>,
): RestoreAnswer {
  const pending = state.pendingRestore;
  return {
    ...(state.error ? { refusal: state.error } : {}),
    ...(state.damagedBackup ? { damaged: state.damagedBackup.damaged } : {}),
    ...(state.restorePreview?.checks ? { checks: state.restorePreview.checks } : {}),
    ...(pending
      ? { loaded: new Map([...pending.samples].map(([slot, s]) => [slot, s.data])) }
      : {}),
  };
}

/** What the library's import answers: its result, or its refusal (and the offer of the rest). */
export interface ImportAnswer {
  refusal?: string;
  damaged?: DamagedMember[];
  projectsLeft?: number;
  result?: ImportResult;
}

export async function importAnswer(
  bytes: Uint8Array,
  fileName: string,
  extraTags?: string[],
): Promise<ImportAnswer> {
  try {
    return { result: await importProjectArchive(bytes, fileName, { extraTags }) };
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    return {
      refusal: message,
      ...(error instanceof DamagedArchiveError
        ? { damaged: error.damaged, projectsLeft: error.projectsLeft }
        : {}),
    };
  }
}

/** Whether an unchecked-sounds text ("Not checked: ...") names the slot. */
export const namesUnchecked = (texts: readonly string[], slot: number) =>
  texts.some((t) =>
    new RegExp(
      `^Not checked: .*(sound for slot ${slot}\\b|sounds for slots [^.]*\\b${slot}\\b)`,
    ).test(t),
  );

/** Whether PCM is what the device held for the slot. */
export const isOriginal = (slot: number, pcm: Uint8Array | undefined) =>
  !!pcm && pcm.length === ORIGINAL[slot].length && pcm.every((b, i) => b === ORIGINAL[slot][i]);

/**
 * What the library took of the changed sound, through every reader of the library: the stored
 * records, a set backup of them read back by the restore's reader, and the viewer. Each answer
 * is `ok` when the sound either is not there, is named as not checked, or is the device's own.
 */
export async function libraryReaders(
  warnings: readonly string[],
  slot = CHANGED,
): Promise<Record<'library' | 'set backup' | 'viewer', boolean>> {
  const records = await listProjects(undefined, false);
  const named = namesUnchecked(warnings, slot);
  const library = records.every((record) => {
    const sample = ('samples' in record ? (record.samples ?? []) : []).find(
      (s) => s.soundId === slot,
    );
    if (!sample) return true;
    const pcm = soundPayload(sample.wavData).pcm;
    return isOriginal(slot, pcm) || (sample.checkedChecksum === undefined && named);
  });
  let setBackup = true;
  if (records.length > 0) {
    const set = await createProjectSet({ name: 'fuzz', projectIds: records.map((r) => r.id) });
    const backup = await backupProjectSet(set.id);
    for (const ppak of Object.values(unzipSync(new Uint8Array(await backup.blob.arrayBuffer())))) {
      // the library's own export must read back whole
      const parsed = await loadBackupForRestore(new Blob([ppak as BlobPart]), undefined, {
        setAsideDamaged: true,
      });
      const pcm = parsed.samples.get(slot)?.data;
      if (pcm && !isOriginal(slot, pcm) && !parsed.unchecked.sounds.includes(slot))
        setBackup = false;
    }
  }
  let viewer = true;
  for (const record of records) {
    const load = await loadLibraryProject(record.id, null, () => true);
    const sample = ('samples' in record ? (record.samples ?? []) : []).find(
      (s) => s.soundId === slot,
    );
    if (!sample || load.damagedSounds.includes(slot)) continue;
    const pcm = soundPayload(sample.wavData).pcm;
    if (!isOriginal(slot, pcm) && !namesUnchecked([load.notChecked], slot)) viewer = false;
  }
  return { library, 'set backup': setBackup, viewer };
}

/** A fresh library per reader. */
export const freshLibrary = freshLibraryDatabase;
