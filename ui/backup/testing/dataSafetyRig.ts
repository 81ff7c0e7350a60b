// Test support for the data-safety suites: a filled emulated device with the one backup state
// over it, its full backup with the device cleared, and archives edited as a damaged or
// hand-edited copy would be.
import { unzipSync, zipSync } from 'fflate';
import { expect } from 'vitest';
import type { EmulatedModel } from '../../testing/device-emulator';
import { parseBackupArchive } from '../../project-codec';
import { emulatedBackupController, emulatedBackupDevice } from './emulatedBackupDevice';
import { fillDevice, snapshotDevice } from './deviceFill';

export async function filledDevice(model: EmulatedModel) {
  const emulated = await emulatedBackupDevice({ model, sounds: [] });
  const fill = fillDevice(emulated.emulator);
  const { controller, saved } = emulatedBackupController(emulated);
  return { ...emulated, fill, controller, saved };
}

export type Filled = Awaited<ReturnType<typeof filledDevice>>;

/** A device (filled, or as given), its full backup, and the device cleared of every sound and project. */
export async function backedUpThenCleared(model: EmulatedModel = 'EP-133', filled?: Filled) {
  const f = filled ?? (await filledDevice(model));
  const before = snapshotDevice(f.emulator);
  expect(await f.controller.backupDevice()).toBe(true);
  const archive = f.saved[0].blob;
  // the program's own reader takes the archive it wrote whole: every sound and project
  const read = await parseBackupArchive(archive);
  expect(read.samples.size).toBe(before.sounds.length);
  expect(read.projects.size).toBe(before.projects.length);
  expect(await f.controller.performFactoryReset()).toBe(true);
  const cleared = snapshotDevice(f.emulator);
  return { ...f, before, cleared, archive };
}

/** The archive with members dropped, renamed or added, as a hand-edited or damaged copy would be. */
export async function editedArchive(
  archive: Blob,
  edit: (members: Record<string, Uint8Array>) => void,
  level: 0 | 6 = 6,
): Promise<Blob> {
  const members = unzipSync(new Uint8Array(await archive.arrayBuffer()));
  edit(members);
  return new Blob([zipSync(members, { level }) as BlobPart]);
}

export const projectNode = (f: Filled, project: number) => f.emulator.fs.projectFolder(project)!.id;
export const soundsOn = (f: Filled) => f.emulator.fs.children(1000).map((n) => n.id);

/** The cable pulled as the backup reads this project: what was read before it is kept. */
export const unplugAtProject = (f: Filled, project: number) =>
  f.emulator.addFault({
    when: { command: 5, sub: 3, phase: 0, fileId: projectNode(f, project) },
    action: { kind: 'disconnect' },
  });
