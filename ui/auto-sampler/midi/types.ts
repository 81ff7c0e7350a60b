// The full shape of the page's own MIDI hook. Other tools see the narrower view in
// ui/core/midiInput.ts through the registry; this one adds what the auto-sampler itself uses.
import type { WebMidiApi as CoreWebMidiApi } from '../../core';

export interface WebMidiDevice {
  id: string;
  name: string;
  manufacturer: string;
  type: 'input' | 'output';
  state: 'connected' | 'error';
}

export interface WebMidiState {
  isSupported: boolean;
  isInitialized: boolean;
  devices: WebMidiDevice[];
  isConnecting: boolean;
  error: string | null;
}

export interface MidiNoteEvent {
  type: 'noteon' | 'noteoff';
  note: number;
  velocity: number;
  channel: number;
  timestamp: number;
}

export interface WebMidiApi extends CoreWebMidiApi {
  state: WebMidiState;
  initialize(): Promise<boolean>;
  refreshDevices(forceReenumeration?: boolean): Promise<void>;
  onMidiEvent(handler: (event: MidiNoteEvent) => void, channel?: number): () => void;
  offMidiEvent(): void;
  /**
   * Opens one output ahead of its first note: a closed port opens on its first send, and that
   * first note would sound later than asked. False when the port is gone or refuses.
   */
  openOutput(outputId: string): Promise<boolean>;
  sendNoteOn(note: number, velocity?: number, channel?: number, outputId?: string): boolean;
  sendNoteOff(note: number, velocity?: number, channel?: number, outputId?: string): boolean;
  sendControlChange(
    controller: number,
    value: number,
    channel?: number,
    outputId?: string,
  ): boolean;
}
