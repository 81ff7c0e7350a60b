// Small line icons of the device widgets, on a 24-unit grid.
import { LineIcon } from '../../core/widgets/LineIcon';

const PATHS = {
  plugged: 'M9 2v5 M15 2v5 M6 7h12v4a6 6 0 0 1-12 0z M12 17v5',
  unplugged: 'M9 2v5 M15 2v5 M6 7h12v4a6 6 0 0 1-12 0z M12 17v5 M3 3l18 18',
  info: 'M12 3a9 9 0 1 0 0.01 0z M12 11v6 M12 7.5v0.5',
  device: 'M6 3h12v18H6z M9 7h6 M9 11h2 M13 11h2 M9 15h2 M13 15h2',
  edit: 'M4 20h4L19 9l-4-4L4 16z M13 7l4 4',
  check: 'M5 12l5 5 9-10',
  close: 'M6 6l12 12 M18 6L6 18',
} as const;

export type DeviceIconName = keyof typeof PATHS;

export function DeviceIcon({ name, size = 16 }: { name: DeviceIconName; size?: number }) {
  return <LineIcon d={PATHS[name]} size={size} />;
}
