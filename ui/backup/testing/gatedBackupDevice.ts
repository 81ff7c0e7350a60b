// Test support: a filled emulated device behind one write gate, with the one backup state
// holding the gate for each operation as the provider does; `watch` wraps the connection an
// operation writes through (to act while one of its requests is on its way).
import { connectedSession } from '../../device/testing/emulatorSession';
import { gatedLink } from '../../device/testing/gatedLink';
import type { EmulatedModel } from '../../testing/device-emulator';
import type { BackupConnection } from '../operations/backupConnection';
import { describeDevice } from '../operations/deviceBackups';
import { BackupController } from '../provider/BackupController';
import { connectionOf } from '../provider/BackupProvider';
import { fillDevice } from './deviceFill';

export async function gatedBackupDevice(
  model: EmulatedModel,
  watch: (connection: BackupConnection) => BackupConnection = (c) => c,
) {
  const session = await connectedSession({ model, sounds: [] });
  const { emulator } = session;
  const fill = fillDevice(emulator);
  const gated = gatedLink(session.connection);
  const device = await describeDevice(connectionOf(gated.ops), {
    product: emulator.model,
    serial: emulator.serial,
    sku: emulator.profile.sku,
  });
  const saved: Blob[] = [];
  const backup = new BackupController({
    connection: () => connectionOf(gated.ops),
    holdDevice: (name, work, options) =>
      gated.runDeviceJob(
        name,
        ({ job, ops }) => work({ job, connection: watch(connectionOf(ops)) }),
        options,
      ),
    describe: async () => device,
    pauseCacheSync: () => undefined,
    resumeCacheSync: () => undefined,
    saveFile: async (blob) => (saved.push(blob), 'saved'),
    sleep: async () => undefined,
  });
  return { emulator, client: session.connection, fill, gated, backup, saved };
}
