// The MIDI input service's public names: the page's own MIDI hook, its device bar and shapes.
export { useWebMidi } from './useWebMidi';
export { MidiDevicePicker } from './MidiDevicePicker';
export { listMidiDevices } from './midiDevices';
export type {
  MidiDevicePickerProps,
  MidiNoteEvent,
  WebMidiApi,
  WebMidiDevice,
  WebMidiState,
} from './types';
