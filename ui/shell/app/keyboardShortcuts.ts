// The keyboard-shortcut reference and the filtering of its dialog.
export interface KeyboardShortcut {
  keys: string[];
  description: string;
  category: string;
}

export const SHORTCUT_CATEGORIES = [
  'Global',
  'Multisample Editor',
  'Auto-Sampler',
  'File Manager',
  'Navigation',
] as const;

const NAV_TARGETS = [
  'Device Info',
  'Sample Editor',
  'Batch Processor',
  'Auto-Sampler',
  'File Manager',
  'Project Viewer',
  'Project Library',
  'Backup & Restore',
  'Settings',
];

const mod = (k: string) => [`Cmd+${k}`, `Ctrl+${k}`];

export const KEYBOARD_SHORTCUTS: readonly KeyboardShortcut[] = [
  { keys: ['?', 'F1'], description: 'Open keyboard shortcuts reference', category: 'Global' },
  { keys: mod(','), description: 'Open Settings', category: 'Global' },
  { keys: ['Esc'], description: 'Close modal or cancel action', category: 'Global' },
  { keys: mod('Z'), description: 'Undo last action', category: 'Global' },
  {
    keys: ['Cmd+Shift+Z', 'Ctrl+Shift+Z', 'Cmd+Y', 'Ctrl+Y'],
    description: 'Redo last undone action',
    category: 'Global',
  },
  { keys: mod('S'), description: 'Save multisample locally', category: 'Multisample Editor' },
  { keys: mod('O'), description: 'Open file picker', category: 'Multisample Editor' },
  { keys: mod('E'), description: 'Send multisample to device', category: 'Multisample Editor' },
  { keys: ['Space'], description: 'Play/pause selected sample', category: 'Multisample Editor' },
  {
    keys: ['Delete', 'Backspace'],
    description: 'Remove selected sample',
    category: 'Multisample Editor',
  },
  { keys: ['ArrowUp'], description: 'Select previous sample', category: 'Multisample Editor' },
  { keys: ['ArrowDown'], description: 'Select next sample', category: 'Multisample Editor' },
  { keys: mod('E'), description: 'Export samples as ZIP', category: 'Auto-Sampler' },
  { keys: mod('R'), description: 'Start recording session', category: 'Auto-Sampler' },
  { keys: ['Space'], description: 'Pause/resume recording session', category: 'Auto-Sampler' },
  { keys: ['Esc'], description: 'Stop recording session', category: 'Auto-Sampler' },
  { keys: mod('R'), description: 'Refresh file list', category: 'File Manager' },
  {
    keys: ['Delete', 'Backspace'],
    description: 'Delete selected file(s)',
    category: 'File Manager',
  },
  { keys: mod('A'), description: 'Select all files', category: 'File Manager' },
  { keys: mod('F'), description: 'Focus search input', category: 'File Manager' },
  { keys: mod('Z'), description: 'Undo last move/swap/rename', category: 'File Manager' },
  ...NAV_TARGETS.map((name, i) => ({
    keys: mod(String(i + 1)),
    description: `Go to ${name}`,
    category: 'Navigation',
  })),
];

// Keys as this platform writes them: the other platform's modifier rows dropped.
export function platformKeys(keys: string[], isMac: boolean): string[] {
  const drop = isMac ? 'Ctrl+' : 'Cmd+';
  const word = isMac ? 'Cmd' : 'Ctrl';
  return keys.filter((k) => !k.includes(drop)).map((k) => k.replace(/Cmd|Ctrl/g, word));
}

export function filterShortcuts(
  search: string,
  list: readonly KeyboardShortcut[] = KEYBOARD_SHORTCUTS,
): KeyboardShortcut[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter(
    (s) =>
      s.description.toLowerCase().includes(q) || s.keys.some((k) => k.toLowerCase().includes(q)),
  );
}

export function groupShortcuts(
  list: readonly KeyboardShortcut[],
): { category: string; shortcuts: KeyboardShortcut[] }[] {
  return SHORTCUT_CATEGORIES.map((category) => ({
    category,
    shortcuts: list.filter((s) => s.category === category),
  })).filter((g) => g.shortcuts.length > 0);
}
