// Navigation icons: small line drawings on a 24-unit grid.
import { LineIcon } from '../../core/widgets/LineIcon';

const PATHS: Record<string, string> = {
  device: 'M5 3h14v18H5z M8 7h8 M8 11h3 M13 11h3 M8 15h3 M13 15h3',
  wave: 'M2 12h3l2-6 3 12 3-9 2 6 2-3h5',
  split: 'M4 6h6l4 6-4 6H4 M14 12h6 M17 9l3 3-3 3',
  stack: 'M4 7l8-4 8 4-8 4z M4 12l8 4 8-4 M4 17l8 4 8-4',
  record: 'M12 4a8 8 0 1 0 0.01 0z M12 9a3 3 0 1 0 0.01 0z',
  folder: 'M3 6h6l2 2h10v11H3z',
  package: 'M3 7l9-4 9 4v10l-9 4-9-4z M3 7l9 4 9-4 M12 11v10',
  timeline: 'M3 5h18 M3 12h18 M3 19h18 M7 3v4 M14 10v4 M10 17v4',
  library: 'M4 4h4v16H4z M10 4h4v16h-4z M16 5l3-1 3 15-3 1z',
  sets: 'M4 4h7v7H4z M13 4h7v7h-7z M4 13h7v7H4z M13 13h7v7h-7z',
  chart: 'M4 20V10 M10 20V4 M16 20v-7 M22 20H2',
  network: 'M12 3a9 9 0 1 0 0.01 0z M3 12h18 M12 3c3 3 3 15 0 18 M12 3c-3 3-3 15 0 18',
  backup: 'M12 3v12 M7 10l5 5 5-5 M4 17v3h16v-3',
  settings:
    'M12 9a3 3 0 1 0 0.01 0z M12 2v3 M12 19v3 M2 12h3 M19 12h3 M5 5l2 2 M17 17l2 2 M5 19l2-2 M17 7l2-2',
};

export function NavIcon({ name, size = 20 }: { name: string; size?: number }) {
  return <LineIcon d={PATHS[name] ?? PATHS.device} size={size} strokeWidth={1.6} />;
}
