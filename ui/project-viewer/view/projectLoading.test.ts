import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { addProject } from '../../library';
import { emulatedProjectDevice } from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { projectArchive } from '../../library/testing/pushFixtures';
import { loadDeviceProject, loadLibraryProject } from './projectLoading';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

const whole = projectArchive([['a', 1, 10]]);
/** The archive without its end marker: every entry whole, but where it ends cannot be told. */
const cut = whole.subarray(0, whole.length - 1024);
const quiet = { message: () => undefined, progress: () => undefined };

describe('the viewer refuses a project archive cut short, naming the project', () => {
  it('from the library', async () => {
    const { id } = await addProject({ name: 'Song', bpm: 120, groups: [], tags: [], tarData: cut });
    await expect(loadLibraryProject(id, null, () => true)).rejects.toThrow(
      /^The project archive of Song is damaged and cut short: it ends after "[^"]+", before its end marker\. Import it again from a good copy\.$/,
    );
  });

  it('from a device slot', async () => {
    const device = await emulatedProjectDevice();
    device.emulator.fs.createProject(3, cut);
    await expect(
      loadDeviceProject('03', device.connection, null, quiet, () => true),
    ).rejects.toThrow(
      /^The project archive of P03 is damaged and cut short: .+\. Load it again; if it stays so, the project on the device is damaged\.$/,
    );
    device.emulator.fs.createProject(3, whole);
    const { project } = await loadDeviceProject('03', device.connection, null, quiet, () => true);
    expect(project.groups.a.map((pad) => pad.soundId)).toEqual([10]);
  });
});
