// Plugs the auto-sampler into the app: its session provider at the root, its page, and the page's own
// MIDI hook and device bar, which the sample editor's keyboard reaches through the registry.
import { registerIntegration, registerPage, registerProvider } from '../core';
import { MidiDevicePicker } from './midi/MidiDevicePicker';
import { AutoSamplerPage } from './page/AutoSamplerPage';
import { useWebMidi } from './midi/useWebMidi';
import { AutoSamplerProvider } from './state/AutoSamplerProvider';

export function registerAutoSampler(): void {
  registerProvider('AutoSamplerProvider', AutoSamplerProvider);
  registerPage('/auto-sampler', AutoSamplerPage);
  registerIntegration('useWebMidi', useWebMidi);
  registerIntegration('MidiDevicePicker', MidiDevicePicker);
}
