// Test support: the real device client talking to the device emulator, shaped as the
// connection a project transfer takes (listings read page by page, as the app's API does).
import {
  DeviceEmulator,
  FakeMidiAccess,
  plugEmulator,
  type DeviceEmulatorOptions,
} from '../../testing/device-emulator';
import { EPDeviceConnection, MidiTransport, type MidiAccessLike } from '../../device';
import { gatedLink } from '../../device/testing/gatedLink';
import type { ProjectDeviceConnection } from '../device/projectDeviceConnection';

export interface EmulatedProjectDevice {
  emulator: DeviceEmulator;
  client: EPDeviceConnection;
  connection: ProjectDeviceConnection;
  /** Sound uploads (slot asked for) in the order the device received them. */
  soundUploads: number[];
}

export async function emulatedProjectDevice(
  options: DeviceEmulatorOptions = {},
): Promise<EmulatedProjectDevice> {
  const access = new FakeMidiAccess();
  const emulator = new DeviceEmulator(options);
  const handle = plugEmulator(access, emulator);
  const transport = new MidiTransport();
  transport.setAccessResolver(() => access as unknown as MidiAccessLike);
  const client = new EPDeviceConnection(transport);
  await client.connect({
    id: handle.input.id,
    name: handle.input.name,
    manufacturer: 'Teenage Engineering',
    input: handle.input,
    output: handle.output,
  } as unknown as Parameters<EPDeviceConnection['connect']>[0]);
  const soundUploads: number[] = [];
  // writes go through the device service, as the app's connection writes them
  const { ops } = gatedLink(client);
  const connection: ProjectDeviceConnection = {
    async listFiles(nodeId) {
      const all = [];
      for (let page = 0; page < 100; page++) {
        const batch = await client.listFiles(nodeId, page);
        if (batch.length === 0) break;
        all.push(...batch);
      }
      return all;
    },
    downloadFile: (nodeId, onProgress) => client.downloadFile(nodeId, onProgress),
    getFileMetadata: (nodeId) => client.getFileMetadata(nodeId),
    writeSound(upload) {
      soundUploads.push(upload.slot);
      return ops.writeSound(upload);
    },
    writeProject: (...args) => ops.writeProject(...args),
  };
  return { emulator, client, connection, soundUploads };
}
