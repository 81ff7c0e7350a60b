import { invoke } from './bridge';
import { serviceCommand } from './contract';

// The native side of the page's Web MIDI. The page uses navigator.requestMIDIAccess,
// which the host's injected script builds on these; tests may call them directly.

export interface MidiPortInfo {
  id: string;
  name: string;
}

export const midiOpenInput = (id: string) =>
  invoke<null>(serviceCommand('midi', 'open_input'), { id });
export const midiCloseInput = (id: string) =>
  invoke<null>(serviceCommand('midi', 'close_input'), { id });
export const midiOpenOutput = (id: string) =>
  invoke<null>(serviceCommand('midi', 'open_output'), { id });
export const midiCloseOutput = (id: string) =>
  invoke<null>(serviceCommand('midi', 'close_output'), { id });
export const midiSend = (id: string, data: number[], timestamp?: number) =>
  invoke<null>(serviceCommand('midi', 'output_send'), { id, data, timestamp });
