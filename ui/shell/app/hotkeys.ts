// The global hotkeys, decided by a pure function so the rules can be checked directly.
export type HotkeyAction =
  { kind: 'toggle-scheme' } | { kind: 'shortcuts' } | { kind: 'navigate'; path: string };

export interface HotkeyContext {
  isMac: boolean;
  betaTester: boolean;
  isHidden(path: string): boolean;
  isDisabled(path: string): boolean;
}

interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

const DIGIT_ROUTES: Record<string, (c: HotkeyContext) => string | null> = {
  '1': () => '/device-info',
  '2': () => '/sample-editor',
  '3': (c) =>
    c.isHidden('/batch-processor') || c.isDisabled('/batch-processor') ? null : '/batch-processor',
  '4': (c) => (c.isHidden('/auto-sampler') ? null : '/auto-sampler'),
  '5': () => '/file-manager',
  '6': (c) => (c.betaTester ? '/project-viewer' : null),
  '7': () => '/project-library',
  '8': () => '/backup-restore',
  '9': () => '/settings',
};

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || !(target instanceof Element)) return false;
  const tag = target.tagName;
  return (
    tag === 'INPUT' ||
    tag === 'TEXTAREA' ||
    tag === 'SELECT' ||
    (target as HTMLElement).isContentEditable === true
  );
}

export function hotkeyAction(e: KeyLike, c: HotkeyContext): HotkeyAction | null {
  if (isTypingTarget(e.target)) return null;
  const mod = c.isMac ? e.metaKey : e.ctrlKey;
  if (e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'j')
    return { kind: 'toggle-scheme' };
  if (!e.ctrlKey && !e.metaKey && !e.altKey && (e.key === '?' || e.key === 'F1'))
    return { kind: 'shortcuts' };
  if (mod && !e.altKey && !e.shiftKey) {
    if (e.key === ',') return { kind: 'navigate', path: '/settings' };
    const pick = DIGIT_ROUTES[e.key];
    if (pick) {
      const path = pick(c);
      return path ? { kind: 'navigate', path } : null;
    }
  }
  return null;
}
