// Test support: the file manager's controller and slot work over given device operations and
// job runner, as the page's session builds them, for tests that run the page beside other tools.
import type { DeviceWriteGate, RunDeviceJob } from '../../device';
import { FileManagerController, type DeviceOps } from '../loader/FileManagerController';
import { SlotWork } from '../operations/SlotWork';
import type { Notice } from '../operations/workStatus';

export function pageWorkOver(ops: DeviceOps, gate?: DeviceWriteGate, runDeviceJob?: RunDeviceJob) {
  // the WAVs the preview played on the computer, in order
  const played: Uint8Array[] = [];
  const fm = new FileManagerController({
    ops: () => ops,
    ...(runDeviceJob ? { runDeviceJob } : {}),
    ...(gate ? { deviceRefusal: () => gate.refusal() } : {}),
    isConnected: () => true,
    preview: { play: async (wav) => (played.push(wav), 0), stop: () => undefined },
    retentionDays: async () => 30,
    projectUsage: false,
  });
  gate?.onJobEnd((end) => fm.jobEnded(end));
  const notices: Notice[] = [];
  const work = new SlotWork(fm, {
    notify: (n) => void notices.push(n),
    sleep: async () => undefined,
    reloadDelayMs: 0,
  });
  return { fm, work, notices, played };
}

/** Waits, a turn at a time, until `done` holds; fails naming `what` after `turns` turns. */
export async function until(done: () => boolean, what: string, turns = 500): Promise<void> {
  for (let i = 0; i < turns; i++) {
    if (done()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`Gave up waiting for ${what}`);
}
