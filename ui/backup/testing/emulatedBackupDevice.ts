// Test support: the real device client against the device emulator, shaped as the connection
// backup and restore take, with the descriptor of the emulated device.
import type { DeviceEmulator, DeviceEmulatorOptions } from '../../testing/device-emulator';
import type { EPDeviceConnection } from '../../device';
import { connectedSession, deviceOf } from '../../device/testing/emulatorSession';
import { gatedLink } from '../../device/testing/gatedLink';
import type { BackupConnection, BackupDeviceInfo } from '../operations/backupConnection';
import { describeDevice } from '../operations/deviceBackups';
import { BackupController, type BackupControllerDeps } from '../provider/BackupController';

export interface EmulatedBackupDevice {
  emulator: DeviceEmulator;
  /** The device client under the connection: a test patches it to make the device misbehave. */
  client: EPDeviceConnection;
  connection: BackupConnection;
  device: BackupDeviceInfo;
  /** Requests the connection sent, by kind, in order. */
  requests: string[];
  /** Plugs the cable back in after an unplug and connects the client again. */
  reconnect(): Promise<void>;
}

export async function emulatedBackupDevice(
  options: DeviceEmulatorOptions = {},
): Promise<EmulatedBackupDevice> {
  const session = await connectedSession(options);
  const { emulator, connection: client } = session;
  const requests: string[] = [];
  // writes go through the device service, as the app's connection writes them
  const { ops } = gatedLink(client);
  const connection: BackupConnection = {
    async listFiles(nodeId) {
      requests.push('list');
      const all = [];
      for (let page = 0; page < 100; page++) {
        const batch = await client.listFiles(nodeId, page);
        if (batch.length === 0) break;
        all.push(...batch);
      }
      return all;
    },
    downloadFile: (nodeId, onProgress) => (
      requests.push('download'),
      client.downloadFile(nodeId, onProgress)
    ),
    getFileMetadata: (nodeId) => (requests.push('metadata'), client.getFileMetadata(nodeId)),
    writeSound: (upload) => (requests.push('upload'), ops.writeSound(upload)),
    writeProject: (...args) => (requests.push('upload'), ops.writeProject(...args)),
    deleteSound: (target) => (requests.push('delete'), ops.deleteSound(target)),
    writeSoundSettings: (write) => (requests.push('setMetadata'), ops.writeSoundSettings(write)),
  };
  const device = await describeDevice(connection, {
    product: emulator.model,
    serial: emulator.serial,
    sku: emulator.profile.sku,
  });
  const reconnect = async () => {
    session.device.replug();
    await client.connect(deviceOf(session.device));
  };
  return { emulator, client, connection, device, requests, reconnect };
}

/** The one backup state over an emulated device; files the user would save are kept in `saved`. */
export function emulatedBackupController(
  emulated: EmulatedBackupDevice,
  extra: Partial<BackupControllerDeps> = {},
) {
  const saved: Array<{ blob: Blob; filename: string }> = [];
  const controller = new BackupController({
    connection: () => emulated.connection,
    describe: async () => emulated.device,
    pauseCacheSync: () => undefined,
    resumeCacheSync: () => undefined,
    saveFile: async (blob, filename) => (saved.push({ blob, filename }), 'saved'),
    sleep: async () => undefined,
    ...extra,
  });
  return { controller, saved };
}
