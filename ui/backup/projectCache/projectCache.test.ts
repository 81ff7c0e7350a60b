// The project cache filled from the emulated device's projects.
import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { writeTar } from '../../testing/device-emulator';
import { emulatedBackupDevice } from '../testing/emulatedBackupDevice';
import {
  getProjectCache,
  getProjectsUsingSlot,
  saveProjectCache,
  syncProjectCache,
} from '../../project-codec';

const pad = (id: number) =>
  Uint8Array.from({ length: 27 }, (_, i) => (i === 1 ? id & 0xff : i === 2 ? id >> 8 : 0));
const project = (ids: number[]) =>
  writeTar(
    ids.map((id, i) => ({ name: `pads/a/p${String(i + 1).padStart(2, '0')}`, data: pad(id) })),
  );

describe('project cache', () => {
  it('maps slots to the projects that use them, once per project, in project order', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-133',
      serial: 'PC-1',
    });
    emulator.fs.createProject(1, project([12, 12, 1000, 0]));
    emulator.fs.createProject(3, project([12, 40]));
    expect(await getProjectsUsingSlot('PC-1', 12)).toBeNull();
    const cache = await syncProjectCache('PC-1', device.projectsFolderId!, connection);
    expect(cache.projects.get('01')?.slotsUsed).toEqual([12]);
    expect(cache.projects.get('02')?.name).toBe('P02');
    expect(await getProjectsUsingSlot('PC-1', 12)).toEqual(['01', '03']);
    expect(await getProjectsUsingSlot('PC-1', 40)).toEqual(['03']);
    expect(await getProjectsUsingSlot('PC-1', 41)).toEqual([]);
    expect(await getProjectsUsingSlot('PC-1', 1000)).toEqual([]);
  });

  it('calls a slot unknown, not unused, while a project could not be read', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-40',
      serial: 'PC-2',
    });
    emulator.fs.createProject(2, project([7]));
    const unreadable = emulator.fs.projectFolder(5)!.id;
    const failing = {
      ...connection,
      downloadFile: (nodeId: number) =>
        nodeId === unreadable
          ? Promise.reject(new Error('timeout'))
          : connection.downloadFile(nodeId),
    };
    // The file manager passes the sounds folder too.
    const cache = await syncProjectCache(
      'PC-2',
      device.projectsFolderId!,
      device.soundsFolderId,
      failing,
    );
    expect(cache.unreadProjects).toEqual(['05']);
    expect(await getProjectsUsingSlot('PC-2', 7)).toEqual(['02']);
    expect(await getProjectsUsingSlot('PC-2', 8)).toBeNull();
  });

  it('round-trips its maps through storage and replaces the older record', async () => {
    await saveProjectCache({
      serial: 'PC-3',
      projects: new Map(),
      slotToProjects: new Map([[5, ['09']]]),
      lastUpdated: 0,
    });
    expect((await getProjectCache('PC-3'))?.slotToProjects).toEqual(new Map([[5, ['09']]]));
    await saveProjectCache({
      serial: 'PC-3',
      projects: new Map(),
      slotToProjects: new Map(),
      lastUpdated: 0,
    });
    const stored = await getProjectCache('PC-3');
    expect(stored?.slotToProjects.size).toBe(0);
    expect(stored?.lastUpdated).toBeGreaterThan(0);
  });
});
