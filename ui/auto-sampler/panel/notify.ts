// The panel's notifications, each with a named close button for assistive technology; one about
// the tool's own state (its audio input) shows on the tool's page only.
import { notifications } from '@mantine/notifications';
import { autoSamplerRoute, onPage } from '../../core';

export function notify(
  color: string,
  title: string,
  message: string,
  autoClose: number | false = false,
  id?: string,
  scope: 'everywhere' | 'page' = 'everywhere',
) {
  notifications.show({
    ...(id ? { id } : {}),
    ...(scope === 'page' ? onPage(autoSamplerRoute.path) : {}),
    color,
    title,
    message,
    autoClose,
    closeButtonProps: { 'aria-label': 'Close notification' },
  });
}
