// Plugs the auto-sampler into the app: the page's own MIDI hook and device bar, which the
// sample editor's keyboard reaches through the registry.
import { registerIntegration } from '../core';
import { MidiDevicePicker } from './midi/MidiDevicePicker';
import { useWebMidi } from './midi/useWebMidi';

export function registerAutoSampler(): void {
  registerIntegration('useWebMidi', useWebMidi);
  registerIntegration('MidiDevicePicker', MidiDevicePicker);
}
