// Test support: a client connection wired to an emulated device through a fake MIDI access.
import {
  DeviceEmulator,
  FakeMidiAccess,
  plugEmulator,
  type DeviceEmulatorOptions,
  type EmulatedDeviceHandle,
} from '../../testing/device-emulator';
import { EPDeviceConnection } from '../connection/EPDeviceConnection';
import type { EPDevice } from '../midi/EPDevice';
import { MidiTransport } from '../midi/MidiTransport';
import type { MidiAccessLike } from '../midi/webMidi';

export interface EmulatorSession {
  access: FakeMidiAccess;
  device: EmulatedDeviceHandle;
  emulator: DeviceEmulator;
  transport: MidiTransport;
  connection: EPDeviceConnection;
  epDevice: EPDevice;
}

export function deviceOf(handle: EmulatedDeviceHandle): EPDevice {
  return {
    id: handle.input.id,
    name: handle.input.name,
    manufacturer: 'Teenage Engineering',
    input: handle.input,
    output: handle.output,
  };
}

/** Builds the pieces without connecting; `transport` options reach the client's transport. */
export function emulatorSession(
  options: DeviceEmulatorOptions = {},
  transportOptions: ConstructorParameters<typeof MidiTransport>[0] = {},
): EmulatorSession {
  const access = new FakeMidiAccess();
  const emulator = new DeviceEmulator(options);
  const device = plugEmulator(access, emulator);
  const transport = new MidiTransport(transportOptions);
  transport.setAccessResolver(() => access as unknown as MidiAccessLike);
  const connection = new EPDeviceConnection(transport);
  return { access, device, emulator, transport, connection, epDevice: deviceOf(device) };
}

export async function connectedSession(
  options: DeviceEmulatorOptions = {},
  transportOptions: ConstructorParameters<typeof MidiTransport>[0] = {},
): Promise<EmulatorSession> {
  const session = emulatorSession(options, transportOptions);
  await session.connection.connect(session.epDevice);
  return session;
}
