// Plugs the sample editor into the app: its document provider at the root of the UI.
import { registerProvider } from '../core';
import { MultisampleProvider } from './state/MultisampleProvider';

export function registerSampleEditor(): void {
  registerProvider('MultisampleProvider', MultisampleProvider);
}
