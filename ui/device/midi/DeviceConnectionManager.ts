import { debugLog } from '../debugLog';
import { DEFAULT_MANUFACTURER, type EPDevice } from './EPDevice';
import { isEPDeviceName, matchOutputPort } from './portNames';
import {
  requestMidiAccess,
  type MidiAccessLike,
  type MidiConnectionEventLike,
  type MidiInputLike,
} from './webMidi';

export const DEVICE_SCAN_INTERVAL_MS = 2_000;

export type DeviceEventName = 'deviceConnected' | 'deviceReconnected' | 'deviceDisconnected';
export type DeviceEventListener = (device: EPDevice) => void;

function isSecurityError(error: unknown): boolean {
  return (
    typeof error === 'object' &&
    error !== null &&
    (error as { name?: unknown }).name === 'SecurityError'
  );
}

/** Watches the page's MIDI ports, pairs each EP device's input with its output and reports arrivals and departures. */
export class DeviceConnectionManager {
  private access: MidiAccessLike | null = null;
  private readonly devices = new Map<string, EPDevice>();
  private readonly listeners = new Map<DeviceEventName, Set<DeviceEventListener>>();
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private scanGeneration = 0;
  private active = false;
  private scanInFlight: Promise<void> | null = null;

  async initialize(): Promise<void> {
    try {
      this.access = await requestMidiAccess();
    } catch (error) {
      if (isSecurityError(error)) throw new Error('MIDI access denied by user');
      throw error;
    }
    this.active = true;
    this.access.addEventListener('statechange', this.handleStateChange);
    await this.scanDevices();
    this.startPolling();
  }

  getMidiAccess(): MidiAccessLike | null {
    return this.access;
  }

  scanDevices(): Promise<void> {
    if (this.scanInFlight) return this.scanInFlight;
    const generation = ++this.scanGeneration;
    this.scanInFlight = this.scan(generation).finally(() => {
      this.scanInFlight = null;
    });
    return this.scanInFlight;
  }

  private isCurrent(generation: number): boolean {
    return this.access !== null && this.active && generation === this.scanGeneration;
  }

  private async scan(generation: number): Promise<void> {
    // The body is synchronous; the await keeps the "one scan in flight" promise meaningful.
    await Promise.resolve();
    if (!this.isCurrent(generation)) return;
    const access = this.access as MidiAccessLike;
    const candidates: EPDevice[] = [];
    for (const input of access.inputs.values()) {
      if (!isEPDeviceName(input.name)) continue;
      const output = this.findMatchingOutput(input);
      if (!output) {
        debugLog.log(`[DeviceConnectionManager] No output for ${input.name}`);
        continue;
      }
      candidates.push({
        id: input.id,
        name: input.name ?? '',
        manufacturer: input.manufacturer || DEFAULT_MANUFACTURER,
        input,
        output,
      });
    }
    if (!this.isCurrent(generation)) return;
    for (const device of candidates) {
      const known = this.devices.get(device.id);
      this.devices.set(device.id, device);
      if (!known) this.emit('deviceConnected', device);
      else if (known.input !== device.input || known.output !== device.output)
        this.emit('deviceReconnected', device);
    }
    for (const device of [...this.devices.values()]) {
      if (!access.inputs.has(device.input.id) || !access.outputs.has(device.output.id)) {
        this.devices.delete(device.id);
        this.emit('deviceDisconnected', device);
      }
    }
  }

  findMatchingOutput(input: MidiInputLike) {
    return this.access ? matchOutputPort(input, this.access.outputs.values()) : null;
  }

  private readonly handleStateChange = (event: MidiConnectionEventLike): void => {
    const port = event.port;
    if (!port || !this.active) return;
    if (port.state === 'disconnected') {
      const gone = [...this.devices.values()].find(
        (d) => d.input.id === port.id || d.output.id === port.id,
      );
      if (gone) {
        this.devices.delete(gone.id);
        this.emit('deviceDisconnected', gone);
      }
    }
    void this.scanDevices();
  };

  invalidateDevice(id: string): void {
    this.devices.delete(id);
  }

  getDevices(): EPDevice[] {
    return [...this.devices.values()];
  }

  getDevice(id: string): EPDevice | undefined {
    return this.devices.get(id);
  }

  addEventListener(name: DeviceEventName, listener: DeviceEventListener): void {
    let set = this.listeners.get(name);
    if (!set) this.listeners.set(name, (set = new Set()));
    set.add(listener);
  }

  removeEventListener(name: DeviceEventName, listener: DeviceEventListener): void {
    this.listeners.get(name)?.delete(listener);
  }

  private emit(name: DeviceEventName, device: EPDevice): void {
    for (const listener of [...(this.listeners.get(name) ?? [])]) listener(device);
  }

  startPolling(): void {
    this.stopPolling();
    this.pollTimer = setInterval(() => {
      if (this.active) void this.scanDevices();
    }, DEVICE_SCAN_INTERVAL_MS);
  }

  stopPolling(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  disconnect(): void {
    this.active = false;
    this.scanGeneration++;
    this.stopPolling();
    this.access?.removeEventListener('statechange', this.handleStateChange);
    this.devices.clear();
  }

  cleanup(): void {
    this.disconnect();
    this.access = null;
  }
}
