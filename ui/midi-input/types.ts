// The shapes of the MIDI input service: its ports, note events, the hook's state and calls,
// and the device bar's props.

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

export interface WebMidiApi {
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

export interface MidiDevicePickerProps {
  className?: string;
  showInputsOnly?: boolean;
  showOutputsOnly?: boolean;
  /** 0 = all channels. */
  initialChannel?: number;
  onChannelChange?: (channel: number) => void;
}
