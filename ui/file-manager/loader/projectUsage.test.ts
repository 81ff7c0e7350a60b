// Which projects use which slots: the stored cache is shown at once and rebuilt from the
// device only when it is a day old, after the sample details have been read.
import { afterEach, describe, expect, it } from 'vitest';
import { clearProjectCache, getProjectCache, saveProjectCache } from '../../project-codec';
import { connectedSession } from '../../device/testing/emulatorSession';
import { opsOf } from '../testing/emulatorOps';
import { FileManagerController } from './FileManagerController';

let counter = 0;
const DAY = 24 * 60 * 60 * 1000;

async function connect(storedAgeMs: number | null) {
  const serial = `USE-${++counter}-${Date.now()}`;
  if (storedAgeMs !== null)
    await saveProjectCache({
      serial,
      projects: new Map(),
      slotToProjects: new Map([[7, ['05']]]),
      lastUpdated: Date.now() - storedAgeMs,
    });
  const session = await connectedSession({
    serial,
    sounds: [{ slot: 7, metadata: { name: 'Seven' } }],
  });
  const controller = new FileManagerController({
    ops: () => opsOf(session),
    isConnected: () => true,
    preview: { play: async () => 0, stop: () => undefined },
    retentionDays: async () => 30,
  });
  await controller.connected(serial, 'EP-133');
  return { serial, controller };
}

afterEach(async () => {
  for (let i = 1; i <= counter; i++) await clearProjectCache(`USE-${i}`).catch(() => undefined);
});

describe('project usage', () => {
  it('shows a fresh stored cache without reading projects from the device', async () => {
    const { serial, controller } = await connect(DAY - 60_000);
    const stored = (await getProjectCache(serial))!.lastUpdated;
    // The connection's reading of the usage has run: it showed the cache and left it.
    await controller.projectUsageRead();
    expect(controller.getState().projectUsage).toEqual({ '7': ['05'] });
    expect((await getProjectCache(serial))!.lastUpdated).toBe(stored);
  });

  it('rebuilds a day-old cache from the device once the details are read', async () => {
    // The stored cache is a day and a minute older than this moment; a rebuild stamps it later.
    const before = Date.now();
    const { serial, controller } = await connect(DAY + 60_000);
    await controller.projectUsageRead();
    expect((await getProjectCache(serial))!.lastUpdated).toBeGreaterThanOrEqual(before);
    // the page shows what the rebuild stored
    const rebuilt = await getProjectCache(serial);
    expect(controller.getState().projectUsage).toEqual(
      Object.fromEntries([...rebuilt!.slotToProjects].map(([k, v]) => [String(k), v])),
    );
  });
});
