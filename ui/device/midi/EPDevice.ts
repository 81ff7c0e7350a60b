import type { MidiInputLike, MidiOutputLike } from './webMidi';

/** One discovered device, keyed everywhere by its input port id. */
export interface EPDevice {
  id: string;
  name: string;
  manufacturer: string;
  input: MidiInputLike;
  output: MidiOutputLike;
}

export interface AvailableDevice {
  id: string;
  name: string;
  manufacturer: string;
}

export const DEFAULT_MANUFACTURER = 'Teenage Engineering';
