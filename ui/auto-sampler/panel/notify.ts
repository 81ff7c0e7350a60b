// The panel's notifications, each with a named close button for assistive technology.
import { notifications } from '@mantine/notifications';

export function notify(
  color: string,
  title: string,
  message: string,
  autoClose: number | false = false,
  id?: string,
) {
  notifications.show({
    ...(id ? { id } : {}),
    color,
    title,
    message,
    autoClose,
    closeButtonProps: { 'aria-label': 'Close notification' },
  });
}
