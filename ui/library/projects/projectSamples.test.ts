// A project's sounds read off the emulated device are checked against the device's checksum:
// a download damaged once is read again, a cached copy the device has since replaced is not
// used, and a sound that never arrives whole is named; a pull then saves nothing.
import { beforeEach, describe, expect, it } from 'vitest';
import { extractWavPcm } from '../../audio';
import { downloadsOf, flipDownloads } from '../../testing/device-emulator';
import { deleteSampleCacheDatabase, getSampleData, setSampleData } from '../../device';
import { listProjects } from './projectStore';
import {
  emulatedProjectDevice,
  type EmulatedProjectDevice,
} from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../testing/libraryHarness';
import { projectArchive } from '../testing/pushFixtures';
import { soundListingOrEmpty, readProjectSounds } from '../../project-codec';
import { fetchProjectSoundsFromDevice, pullProjectFromDevice } from './pullProjects';

beforeEach(async () => {
  await freshLibraryDatabase();
  await deleteSampleCacheDatabase();
  useBrowserLibrary();
});

const SNARE = 2;
const NEVER_WHOLE =
  'Could not read the sound in slot 2 ("snare") whole: 3 reads did not match the checksum the device reports for it.';

async function deviceWithProject() {
  const device = await emulatedProjectDevice();
  device.emulator.fs.createProject(
    1,
    projectArchive([
      ['a', 1, 1],
      ['a', 2, SNARE],
    ]),
  );
  return device;
}

const flipSnare = (device: EmulatedProjectDevice, times: number) =>
  device.emulator.addFault(flipDownloads(SNARE, times));
const snareDownloads = (device: EmulatedProjectDevice) =>
  downloadsOf(device.emulator.requests, SNARE);

/** Each way a project's sounds are read, as the PCM it ends up with per sound id. */
const READS: Array<[string, (d: EmulatedProjectDevice) => Promise<Map<number, Uint8Array>>]> = [
  [
    'a pull into the library',
    async (d) => {
      const saved = await pullProjectFromDevice(
        '01',
        { name: 'Beat' },
        d.connection,
        d.emulator.serial,
        'EP-133',
      );
      return new Map(saved.samples!.map((s) => [s.soundId, extractWavPcm(s.wavData)!]));
    },
  ],
  [
    'a conversion fetch',
    async (d) => {
      const fetched = await fetchProjectSoundsFromDevice(
        [1, SNARE],
        d.connection,
        d.emulator.serial,
      );
      return new Map(fetched.map((s) => [s.soundId, extractWavPcm(s.wavData)!]));
    },
  ],
  [
    "the project viewer's read",
    async (d) => {
      const listing = await soundListingOrEmpty(d.connection);
      const reads = await readProjectSounds(
        [1, SNARE],
        d.emulator.serial,
        listing.nodeIds,
        d.connection,
      );
      if (reads.notWhole.length > 0) throw reads.notWhole[0];
      return new Map([...reads.sounds].map(([id, sound]) => [id, sound.data]));
    },
  ],
];

describe.each(READS)('%s', (_name, read) => {
  it('reads a download damaged once again and holds the device bytes', async () => {
    const device = await deviceWithProject();
    flipSnare(device, 1);
    const pcm = await read(device);
    for (const id of [1, SNARE]) expect(pcm.get(id)).toEqual(device.emulator.fs.sound(id)!.data);
    expect(snareDownloads(device)).toBe(2);
  });

  it('passes over a cached copy the device has since replaced', async () => {
    const device = await deviceWithProject();
    const serial = device.emulator.serial;
    const snare = device.emulator.fs.sound(SNARE)!.data!;
    await setSampleData(
      serial,
      SNARE,
      SNARE,
      snare.map((b) => b ^ 0x0f),
      null,
      null,
    );
    const pcm = await read(device);
    expect(pcm.get(SNARE)).toEqual(snare);
    expect((await getSampleData(serial, SNARE))?.data).toEqual(snare);
  });

  it('names a sound that never arrives whole and keeps nothing of it', async () => {
    const device = await deviceWithProject();
    flipSnare(device, Infinity);
    await expect(read(device)).rejects.toThrow(NEVER_WHOLE);
    expect(snareDownloads(device)).toBe(3);
    expect(await getSampleData(device.emulator.serial, SNARE)).toBeNull();
    expect(await listProjects()).toEqual([]);
  });
});

it('a pull that meets a sound never arriving whole says the library was left as it was', async () => {
  const device = await deviceWithProject();
  flipSnare(device, Infinity);
  await expect(
    pullProjectFromDevice('01', { name: 'Beat' }, device.connection, null, null),
  ).rejects.toThrow(
    `${NEVER_WHOLE} Nothing was saved to the library. Check the cable and try again.`,
  );
});
