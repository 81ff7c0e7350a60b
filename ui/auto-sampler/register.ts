// Plugs the auto-sampler into the app: its session provider at the root and its page.
import { autoSamplerRoute, registerProvider } from '../core';
import { AutoSamplerPage } from './page/AutoSamplerPage';
import { AutoSamplerProvider } from './state/AutoSamplerProvider';

export function registerAutoSampler(): void {
  registerProvider('AutoSamplerProvider', AutoSamplerProvider);
  autoSamplerRoute.offer(AutoSamplerPage);
}
