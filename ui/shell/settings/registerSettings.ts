import { registerPage } from '../../core/registry';
import { SettingsView } from './SettingsView';

export function registerSettings(): void {
  registerPage('/settings', SettingsView);
}
