import { settingsRoute } from '../../core/handoffs/toolRoute';
import { SettingsView } from './SettingsView';

export function registerSettings(): void {
  settingsRoute.offer(SettingsView);
}
