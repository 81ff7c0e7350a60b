// One Web MIDI wrapper for the whole page: it requests the access, keeps port objects for its
// inputs and outputs (each output with sixteen channel objects), emits port events, and can
// rebuild its lists from the access when they fall out of step with it.
// Written here instead of taken from a package because the package in reach detects Node by
// its globals and swaps in a native MIDI module there, so our fake accesses could not stand in.

interface RawPort {
  id: string;
  name?: string | null;
  manufacturer?: string | null;
  state: string;
  connection: string;
}

interface RawMessageEvent {
  data: Uint8Array | null;
  timeStamp?: number;
}

export interface RawInput extends RawPort {
  addEventListener(type: 'midimessage', listener: (event: RawMessageEvent) => void): void;
  removeEventListener(type: 'midimessage', listener: (event: RawMessageEvent) => void): void;
}

export interface RawOutput extends RawPort {
  send(data: number[] | Uint8Array): void;
  open?(): Promise<unknown>;
}

export interface RawStateEvent {
  port?: RawPort | null;
}

export interface RawMidiAccess {
  inputs: ReadonlyMap<string, RawInput> | { values(): IterableIterator<RawInput> };
  outputs: ReadonlyMap<string, RawOutput> | { values(): IterableIterator<RawOutput> };
  addEventListener(type: 'statechange', listener: (event: RawStateEvent) => void): void;
  removeEventListener(type: 'statechange', listener: (event: RawStateEvent) => void): void;
}

type RequestAccess = (options?: { sysex: boolean }) => Promise<RawMidiAccess>;

export function pageRequestMidiAccess(): RequestAccess | null {
  const nav = (globalThis as { navigator?: { requestMIDIAccess?: RequestAccess } }).navigator;
  if (!nav || typeof nav.requestMIDIAccess !== 'function') return null;
  return nav.requestMIDIAccess.bind(nav);
}

abstract class WrapperPort<R extends RawPort> {
  constructor(readonly raw: R) {}
  get id(): string {
    return this.raw.id;
  }
  get name(): string | null | undefined {
    return this.raw.name;
  }
  get manufacturer(): string | null | undefined {
    return this.raw.manufacturer;
  }
  get state(): string {
    return this.raw.state;
  }
  get connection(): string {
    return this.raw.connection;
  }
}

export interface WrapperNoteEvent {
  type: 'noteon' | 'noteoff';
  note: number;
  velocity: number;
  channel: number;
  timestamp: number;
}

type NoteHandler = (event: WrapperNoteEvent) => void;

export class MidiWrapperInput extends WrapperPort<RawInput> {
  // One handler list per (handler, channel) pair so removal finds exactly what was added.
  private readonly noteListeners = new Map<NoteHandler, number | undefined>();
  private attached = false;
  private readonly onMessage = (event: RawMessageEvent) => {
    const data = event.data;
    if (!data || data.length < 2) return;
    const kind = data[0] & 0xf0;
    if (kind !== 0x90 && kind !== 0x80) return;
    const channel = (data[0] & 0x0f) + 1;
    const velocity = data[2] ?? 0;
    const type = kind === 0x90 && velocity > 0 ? 'noteon' : 'noteoff';
    const note = { type, note: data[1], velocity, channel, timestamp: event.timeStamp ?? 0 };
    for (const [handler, only] of [...this.noteListeners]) {
      if (only === undefined || only === channel) handler(note as WrapperNoteEvent);
    }
  };

  /** Listens to note-on and note-off, on one channel (1–16) or on all of them. */
  addNoteListener(handler: NoteHandler, channel?: number): void {
    this.noteListeners.set(handler, channel);
    if (!this.attached) {
      this.raw.addEventListener('midimessage', this.onMessage);
      this.attached = true;
    }
  }

  removeNoteListener(handler: NoteHandler): void {
    this.noteListeners.delete(handler);
    if (this.attached && this.noteListeners.size === 0) {
      this.raw.removeEventListener('midimessage', this.onMessage);
      this.attached = false;
    }
  }

  hasNoteListener(handler: NoteHandler): boolean {
    return this.noteListeners.has(handler);
  }

  detachAll(): void {
    this.noteListeners.clear();
    if (this.attached) this.raw.removeEventListener('midimessage', this.onMessage);
    this.attached = false;
  }
}

function checkByte(value: number, what: string): number {
  if (!Number.isInteger(value) || value < 0 || value > 127)
    throw new RangeError(`${what} must be an integer between 0 and 127`);
  return value;
}

export class MidiOutputChannel {
  constructor(
    private readonly output: MidiWrapperOutput,
    readonly number: number,
  ) {}

  private send(status: number, a: number, b: number): void {
    this.output.raw.send([status + this.number - 1, a, b]);
  }

  sendNoteOn(note: number, rawAttack: number): void {
    this.send(0x90, checkByte(note, 'note'), checkByte(rawAttack, 'velocity'));
  }

  sendNoteOff(note: number, rawRelease: number): void {
    this.send(0x80, checkByte(note, 'note'), checkByte(rawRelease, 'release velocity'));
  }

  sendControlChange(controller: number, value: number): void {
    this.send(0xb0, checkByte(controller, 'controller'), checkByte(value, 'value'));
  }
}

export class MidiWrapperOutput extends WrapperPort<RawOutput> {
  /** Channel objects 1 to 16 (index 0 unused). */
  readonly channels: MidiOutputChannel[];
  constructor(raw: RawOutput) {
    super(raw);
    this.channels = Array.from({ length: 17 }, (_, n) => new MidiOutputChannel(this, n));
  }

  /** Opens the port ahead of its first message (a send would open it, but late). */
  async open(): Promise<void> {
    if (this.raw.connection !== 'open') await this.raw.open?.();
  }
}

export type WrapperEvent = 'portschanged' | 'connected' | 'disconnected' | 'enabled';
export interface WrapperPortEvent {
  type: WrapperEvent;
  port?: { id?: string; name?: string | null; type?: string } | null;
}
type WrapperListener = (event: WrapperPortEvent) => void;

function rawList<T>(map: { values(): IterableIterator<T> }): T[] {
  return [...map.values()];
}

export class MidiWrapper {
  enabled = false;
  interface: RawMidiAccess | null = null;
  inputs: MidiWrapperInput[] = [];
  outputs: MidiWrapperOutput[] = [];
  private readonly listeners = new Map<WrapperEvent, Set<WrapperListener>>();

  get supported(): boolean {
    return pageRequestMidiAccess() !== null;
  }

  addListener(type: WrapperEvent, listener: WrapperListener): void {
    let set = this.listeners.get(type);
    if (!set) this.listeners.set(type, (set = new Set()));
    set.add(listener);
  }

  removeListener(type: WrapperEvent, listener: WrapperListener): void {
    this.listeners.get(type)?.delete(listener);
  }

  hasListener(type: WrapperEvent, listener: WrapperListener): boolean {
    return this.listeners.get(type)?.has(listener) ?? false;
  }

  private emit(event: WrapperPortEvent): void {
    for (const listener of [...(this.listeners.get(event.type) ?? [])]) listener(event);
  }

  private readonly onRawStateChange = (event: RawStateEvent) => {
    this.rebuildPorts();
    const port = event.port;
    const type = port?.state === 'disconnected' ? 'disconnected' : 'connected';
    this.emit({ type, port: port ? { id: port.id, name: port.name, type: portType(port) } : null });
    this.emit({ type: 'portschanged' });
  };

  /** Requests the page's access (System Exclusive on), builds the port lists, emits "enabled". */
  async enable(options: { sysex: boolean } = { sysex: true }): Promise<void> {
    if (this.enabled) return;
    const request = pageRequestMidiAccess();
    if (!request) throw new Error('The Web MIDI API is not available in this page.');
    const access = await request({ sysex: options.sysex });
    this.interface = access;
    access.addEventListener('statechange', this.onRawStateChange);
    this.rebuildPorts();
    this.enabled = true;
    this.emit({ type: 'enabled' });
  }

  /** Drops the access and its port objects and every listener registered on the wrapper. */
  async disable(): Promise<void> {
    this.interface?.removeEventListener('statechange', this.onRawStateChange);
    for (const input of this.inputs) input.detachAll();
    this.interface = null;
    this.inputs = [];
    this.outputs = [];
    this.enabled = false;
    this.listeners.clear();
  }

  /** Builds the lists anew from the access, keeping the objects of ports that stayed. */
  rebuildPorts(): void {
    const access = this.interface;
    if (!access) throw new Error('No MIDI access to rebuild the port lists from');
    const keepInputs = new Map(this.inputs.map((p) => [p.raw, p]));
    const keepOutputs = new Map(this.outputs.map((p) => [p.raw, p]));
    const inputs = rawList(access.inputs).map(
      (raw) => keepInputs.get(raw) ?? new MidiWrapperInput(raw),
    );
    const outputs = rawList(access.outputs).map(
      (raw) => keepOutputs.get(raw) ?? new MidiWrapperOutput(raw),
    );
    for (const gone of this.inputs) if (!inputs.includes(gone)) gone.detachAll();
    this.inputs = inputs;
    this.outputs = outputs;
  }
}

function portType(port: RawPort): string | undefined {
  return (port as { type?: string }).type;
}

export function rawPortIds(access: RawMidiAccess): { inputs: string[]; outputs: string[] } {
  return {
    inputs: rawList(access.inputs).map((p) => p.id),
    outputs: rawList(access.outputs).map((p) => p.id),
  };
}

/** The page's one wrapper; every hook instance shares it and its access. */
export let midiWrapper = new MidiWrapper();

/** For tests: a wrapper as after a reload of the page. */
export function resetMidiWrapperForTests(): void {
  midiWrapper = new MidiWrapper();
}
