// A Web MIDI access made of plain objects, shaped like the page's own, so the same
// client code runs against an emulated device in Node tests, a browser or the desktop page.
import { DeviceEmulator, type DeviceEmulatorOptions } from './DeviceEmulator';

type Listener<E> = (event: E) => void;

export interface FakeMessageEvent {
  data: Uint8Array;
  timeStamp: number;
}

export interface FakeConnectionEvent {
  port: FakeMidiPort;
}

abstract class FakeMidiPort {
  state: 'connected' | 'disconnected' = 'connected';
  connection: 'open' | 'closed' | 'pending' = 'closed';
  abstract readonly type: 'input' | 'output';

  constructor(
    readonly id: string,
    readonly name: string,
    readonly manufacturer: string | undefined,
  ) {}

  async open(): Promise<this> {
    if (this.state === 'disconnected') throw new Error(`MIDI port ${this.id} is disconnected`);
    this.connection = 'open';
    return this;
  }

  async close(): Promise<this> {
    this.connection = 'closed';
    return this;
  }
}

export class FakeMidiInput extends FakeMidiPort {
  readonly type = 'input' as const;
  private readonly listeners = new Set<Listener<FakeMessageEvent>>();

  addEventListener(type: string, listener: Listener<FakeMessageEvent>): void {
    if (type === 'midimessage') this.listeners.add(listener);
  }

  removeEventListener(type: string, listener: Listener<FakeMessageEvent>): void {
    if (type === 'midimessage') this.listeners.delete(listener);
  }

  /** A message from the device; like a real input, only an opened port delivers it. */
  deliver(bytes: Uint8Array): void {
    if (this.connection !== 'open' || this.state !== 'connected') return;
    const event = { data: bytes, timeStamp: performance.now() };
    for (const listener of [...this.listeners]) listener(event);
  }
}

export class FakeMidiOutput extends FakeMidiPort {
  readonly type = 'output' as const;
  /** Every message sent on this output, for tests that read the wire. */
  readonly sent: Uint8Array[] = [];
  recordSent = false;

  constructor(
    id: string,
    name: string,
    manufacturer: string | undefined,
    private readonly sink: (bytes: Uint8Array) => void,
  ) {
    super(id, name, manufacturer);
  }

  send(data: number[] | Uint8Array): void {
    // As the platform and the host's bridge refuse a send on a port that went away.
    if (this.state === 'disconnected')
      throw new DOMException('MIDIOutput is disconnected', 'InvalidStateError');
    if (this.connection !== 'open') this.connection = 'open';
    const bytes = Uint8Array.from(data);
    if (this.recordSent) this.sent.push(bytes);
    this.sink(bytes);
  }
}

export class FakeMidiAccess {
  readonly sysexEnabled = true;
  readonly inputs = new Map<string, FakeMidiInput>();
  readonly outputs = new Map<string, FakeMidiOutput>();
  private readonly listeners = new Set<Listener<FakeConnectionEvent>>();
  onstatechange: Listener<FakeConnectionEvent> | null = null;

  addEventListener(type: string, listener: Listener<FakeConnectionEvent>): void {
    if (type === 'statechange') this.listeners.add(listener);
  }

  removeEventListener(type: string, listener: Listener<FakeConnectionEvent>): void {
    if (type === 'statechange') this.listeners.delete(listener);
  }

  private emit(port: FakeMidiPort): void {
    const event = { port };
    this.onstatechange?.(event);
    for (const listener of [...this.listeners]) listener(event);
  }

  addPort(port: FakeMidiInput | FakeMidiOutput): void {
    port.state = 'connected';
    if (port instanceof FakeMidiInput) this.inputs.set(port.id, port);
    else this.outputs.set(port.id, port);
    this.emit(port);
  }

  removePort(port: FakeMidiInput | FakeMidiOutput): void {
    if (port instanceof FakeMidiInput) this.inputs.delete(port.id);
    else this.outputs.delete(port.id);
    port.state = 'disconnected';
    port.connection = 'closed';
    this.emit(port);
  }
}

export interface PlugOptions {
  inputName?: string;
  outputName?: string;
  /** The host's ports report no manufacturer; set one to mimic other platforms. */
  manufacturer?: string;
  idPrefix?: string;
}

/** An emulated device plugged into a fake MIDI access, with its cable as a lever. */
export class EmulatedDeviceHandle {
  input!: FakeMidiInput;
  output!: FakeMidiOutput;
  private plugged = false;

  constructor(
    readonly access: FakeMidiAccess,
    readonly emulator: DeviceEmulator,
    private readonly options: PlugOptions = {},
  ) {
    emulator.onReply = (bytes) => this.input?.deliver(bytes);
    emulator.onVanish = () => this.unplug();
    this.replug();
  }

  get isPlugged(): boolean {
    return this.plugged;
  }

  /** Pulls the cable: both ports leave the access and report "disconnected". */
  unplug(): void {
    if (!this.plugged) return;
    this.plugged = false;
    this.emulator.powerCycle();
    this.access.removePort(this.input);
    this.access.removePort(this.output);
  }

  /** Plugs the cable back in: new port objects under the same ids. */
  replug(): void {
    if (this.plugged) return;
    this.makePorts();
    this.plugged = true;
    this.access.addPort(this.input);
    this.access.addPort(this.output);
  }

  /**
   * Swaps both port objects for new, closed ones under the same ids while the device
   * stays plugged in, as an operating system does when it re-enumerates a device.
   * Replies arrive only on the new input, and only once it is opened.
   */
  replacePorts(): void {
    if (!this.plugged) return;
    const old = [this.input, this.output];
    this.makePorts();
    for (const port of old) port.connection = 'closed';
    this.access.addPort(this.input);
    this.access.addPort(this.output);
  }

  private makePorts(): void {
    const profile = this.emulator.profile;
    const prefix = this.options.idPrefix ?? `emu-${profile.model.toLowerCase()}`;
    const {
      inputName = profile.portName,
      outputName = profile.portName,
      manufacturer,
    } = this.options;
    this.input = new FakeMidiInput(`${prefix}-in`, inputName, manufacturer);
    this.output = new FakeMidiOutput(`${prefix}-out`, outputName, manufacturer, (bytes) => {
      if (this.plugged) this.emulator.receive(bytes);
    });
  }
}

export function plugEmulator(
  access: FakeMidiAccess,
  emulator: DeviceEmulator,
  options?: PlugOptions,
): EmulatedDeviceHandle {
  return new EmulatedDeviceHandle(access, emulator, options);
}

export interface InstallOptions extends DeviceEmulatorOptions, PlugOptions {}

export interface InstalledEmulator {
  access: FakeMidiAccess;
  device: EmulatedDeviceHandle;
  emulator: DeviceEmulator;
}

interface WindowLike {
  navigator: object;
  [key: string]: unknown;
}

/**
 * Replaces the page's `navigator.requestMIDIAccess` with one that answers the
 * emulated device's ports. The handle is also left on the window as
 * `__tamblewickDeviceEmulator` for browser tests that pull its levers.
 */
export function installDeviceEmulator(
  win: WindowLike,
  options: InstallOptions = {},
): InstalledEmulator {
  const access = new FakeMidiAccess();
  const emulator = new DeviceEmulator(options);
  const device = plugEmulator(access, emulator, options);
  Object.defineProperty(win.navigator, 'requestMIDIAccess', {
    configurable: true,
    writable: true,
    value: async () => access,
  });
  const installed = { access, device, emulator };
  win.__tamblewickDeviceEmulator = installed;
  return installed;
}
