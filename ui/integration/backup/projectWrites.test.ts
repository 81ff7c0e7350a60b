// The project cache after writes of projects: a set load and a push through the program's own
// code, on the emulated device, leave no stale slot usage behind.
import 'fake-indexeddb/auto';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { addProject } from '../../library';
import { createProjectSet, loadProjectSetToDevice, pushProjectToDevice } from '../../projects';
import { emulatedProjectDevice } from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { projectArchive, sampleFor } from '../../library/testing/pushFixtures';
import { PROJECTS_ID } from '../../testing/device-emulator';
import { followProjectWrites, getProjectsUsingSlot, syncProjectCache } from '../../project-codec';

let stop: () => void;
beforeAll(() => {
  stop = followProjectWrites();
});
afterAll(() => stop());

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

const noSleep = async () => undefined;

/** A device whose P01 plays slot 5, with its usage cached. */
async function deviceUsingSlot5(serial: string) {
  const device = await emulatedProjectDevice({ model: 'EP-133', serial });
  device.emulator.fs.createProject(1, projectArchive([['a', 1, 5]]));
  const sync = () => syncProjectCache(serial, PROJECTS_ID, device.connection);
  await sync();
  expect(await getProjectsUsingSlot(serial, 5)).toEqual(['01']);
  expect(await getProjectsUsingSlot(serial, 960)).toEqual([]);
  return { device, sync };
}

async function projectUsing960() {
  return addProject({
    name: 'Uses 960',
    bpm: 120,
    groups: [],
    tags: ['EP-133'],
    sourceDeviceModel: 'EP-133',
    tarData: projectArchive([['a', 1, 960]]),
    samples: [sampleFor(960)],
  });
}

describe('slot usage after projects are written', () => {
  it.each([
    [
      'a set load',
      async (device: Awaited<ReturnType<typeof emulatedProjectDevice>>, id: string) => {
        const set = await createProjectSet({ name: 'Gig', projectIds: [id] });
        await loadProjectSetToDevice(set.id, device.connection, {
          targetDeviceModel: 'EP-133',
          sleep: noSleep,
        });
      },
    ],
    [
      'a push',
      async (device: Awaited<ReturnType<typeof emulatedProjectDevice>>, id: string) => {
        await pushProjectToDevice(id, 'P01', device.connection, () => undefined, {
          targetModel: 'EP-133',
          sleep: noSleep,
        });
      },
    ],
  ])('is unknown after %s until read again, then tells the new project', async (name, write) => {
    const serial = `PW-${name}`;
    const { device, sync } = await deviceUsingSlot5(serial);
    await write(device, (await projectUsing960()).id);
    // the old answers ("P01 uses 5", "960 is unused") are gone
    expect(await getProjectsUsingSlot(serial, 5)).toBeNull();
    expect(await getProjectsUsingSlot(serial, 960)).toBeNull();
    await sync();
    expect(await getProjectsUsingSlot(serial, 960)).toEqual(['01']);
    expect(await getProjectsUsingSlot(serial, 5)).toEqual([]);
  });
});
