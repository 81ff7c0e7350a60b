// What ui/midi-input offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { MidiDevicePicker } from './MidiDevicePicker';
export type { MidiNoteEvent, WebMidiApi } from './types';
export { useWebMidi } from './useWebMidi';
