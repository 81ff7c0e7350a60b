import { DeviceConnectionManager } from './DeviceConnectionManager';
import { MidiTransport } from './MidiTransport';

// The desktop program and the browser both reach MIDI through the page's Web MIDI.
export function createDeviceManager(): DeviceConnectionManager {
  return new DeviceConnectionManager();
}

export function createTransport(): MidiTransport {
  return new MidiTransport();
}
