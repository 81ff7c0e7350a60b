// Shapes of the MIDI input service that the auto-sampler provides and other tools (the editor's
// on-screen keyboard) reach through the registry, so they need not import the auto-sampler.
import type { ComponentType } from 'react';

export interface MidiPortInfo {
  id: string;
  name: string;
  type: 'input' | 'output';
  state: 'connected' | 'disconnected' | string;
}

export interface MidiInputEvent {
  /** "noteon", "noteoff", "cc", ... */
  type: string;
  note: number;
  /** 0–127. */
  velocity: number;
  channel?: number;
}

export interface WebMidiState {
  isInitialized: boolean;
  isConnecting: boolean;
  devices: MidiPortInfo[];
}

export interface WebMidiApi {
  state: WebMidiState;
  /** Resolves to whether the access is enabled (callers may ignore it). */
  initialize(): Promise<boolean | void> | void;
  refreshDevices(): Promise<void> | void;
  /** Channel 1–16, or none for every channel; returns the unsubscribe function. */
  onMidiEvent(handler: (event: MidiInputEvent) => void, channel?: number): () => void;
}

export interface MidiDevicePickerProps {
  className?: string;
  showInputsOnly?: boolean;
  showOutputsOnly?: boolean;
  /** 0 = all channels. */
  initialChannel?: number;
  onChannelChange?: (channel: number) => void;
}

export type UseWebMidi = () => WebMidiApi;
export type MidiDevicePickerComponent = ComponentType<MidiDevicePickerProps>;
