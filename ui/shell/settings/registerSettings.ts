import { registerPage } from '../app/integrations';
import { SettingsView } from './SettingsView';

export function registerSettings(): void {
  registerPage('/settings', SettingsView);
}
