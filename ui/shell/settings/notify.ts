import { notifications } from '@mantine/notifications';

export const notify = (color: string, title: string, message: string) =>
  notifications.show({ color, title, message });

export const showLinkError = (message: string) => notify('red', 'Could Not Open Link', message);
