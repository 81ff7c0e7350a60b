// The part of the page's Web MIDI API the device layer relies on. A browser's
// MIDIAccess satisfies it, and so does the emulator's port pair in tests.

export type MidiPortState = 'connected' | 'disconnected';
export type MidiPortConnection = 'open' | 'closed' | 'pending';

export interface MidiPortLike {
  readonly id: string;
  readonly name?: string | null;
  readonly manufacturer?: string | null;
  readonly state: MidiPortState;
  readonly connection: MidiPortConnection;
  open(): Promise<unknown>;
}

export interface MidiMessageEventLike {
  readonly data: Uint8Array | null;
}

export interface MidiConnectionEventLike {
  readonly port: MidiPortLike | null;
}

export interface MidiInputLike extends MidiPortLike {
  addEventListener(type: 'midimessage', listener: (event: MidiMessageEventLike) => void): void;
  removeEventListener(type: 'midimessage', listener: (event: MidiMessageEventLike) => void): void;
}

export interface MidiOutputLike extends MidiPortLike {
  send(data: number[] | Uint8Array): void;
}

export interface MidiAccessLike {
  readonly inputs: ReadonlyMap<string, MidiInputLike>;
  readonly outputs: ReadonlyMap<string, MidiOutputLike>;
  addEventListener(type: 'statechange', listener: (event: MidiConnectionEventLike) => void): void;
  removeEventListener(
    type: 'statechange',
    listener: (event: MidiConnectionEventLike) => void,
  ): void;
}

export type MidiAccessResolver = () => MidiAccessLike | null | undefined;

type RequestMidiAccess = (options: { sysex: boolean }) => Promise<unknown>;

function pageRequestMidiAccess(): RequestMidiAccess | null {
  const nav = (globalThis as { navigator?: { requestMIDIAccess?: RequestMidiAccess } }).navigator;
  if (!nav || typeof nav.requestMIDIAccess !== 'function') return null;
  return nav.requestMIDIAccess.bind(nav);
}

export function hasWebMidi(): boolean {
  return pageRequestMidiAccess() !== null;
}

/** Asks the page for MIDI access with System Exclusive. */
export async function requestMidiAccess(): Promise<MidiAccessLike> {
  const request = pageRequestMidiAccess();
  if (!request) throw new Error('WebMIDI not supported in this browser');
  return (await request({ sysex: true })) as MidiAccessLike;
}
