import { describe, expect, it } from 'vitest';
import { sidebarWidthFor, pageName } from './automation';
import { hotkeyAction, type HotkeyContext } from './hotkeys';
import {
  KEYBOARD_SHORTCUTS,
  filterShortcuts,
  groupShortcuts,
  platformKeys,
} from './keyboardShortcuts';
import { splashDeviceIndex } from './splashDevice';
import { buildNavSections, TOOL_ROUTE_INFO } from './toolRoutes';
import { BACKUP_REMINDER_AGE_MS, backupReminderText } from './useBackupReminder';

const ctx = (over: Partial<HotkeyContext> = {}): HotkeyContext => ({
  isMac: false,
  betaTester: false,
  isHidden: () => false,
  isDisabled: () => false,
  ...over,
});

const key = (
  k: string,
  mods: Partial<{ ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }> = {},
  target: EventTarget | null = null,
) => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  target,
  ...mods,
});

describe('hotkeys', () => {
  it.each([
    ['1', '/device-info'],
    ['2', '/sample-editor'],
    ['3', '/batch-processor'],
    ['4', '/auto-sampler'],
    ['5', '/file-manager'],
    ['7', '/project-library'],
    ['8', '/backup-restore'],
    ['9', '/settings'],
    [',', '/settings'],
  ])('Ctrl+%s goes to %s', (k, path) => {
    expect(hotkeyAction(key(k, { ctrlKey: true }), ctx())).toEqual({ kind: 'navigate', path });
  });

  it('gates the project viewer on beta-tester mode and the batch processor and auto-sampler on visibility', () => {
    expect(hotkeyAction(key('6', { ctrlKey: true }), ctx())).toBeNull();
    expect(hotkeyAction(key('6', { ctrlKey: true }), ctx({ betaTester: true }))).toEqual({
      kind: 'navigate',
      path: '/project-viewer',
    });
    expect(
      hotkeyAction(
        key('3', { ctrlKey: true }),
        ctx({ isDisabled: (p) => p === '/batch-processor' }),
      ),
    ).toBeNull();
    expect(
      hotkeyAction(key('3', { ctrlKey: true }), ctx({ isHidden: (p) => p === '/batch-processor' })),
    ).toBeNull();
    expect(
      hotkeyAction(key('4', { ctrlKey: true }), ctx({ isHidden: (p) => p === '/auto-sampler' })),
    ).toBeNull();
  });

  it('uses Cmd as mod on macOS, keeps ctrl+J literal, and ignores typing targets', () => {
    expect(hotkeyAction(key('1', { ctrlKey: true }), ctx({ isMac: true }))).toBeNull();
    expect(hotkeyAction(key('1', { metaKey: true }), ctx({ isMac: true }))).toEqual({
      kind: 'navigate',
      path: '/device-info',
    });
    expect(hotkeyAction(key('j', { ctrlKey: true }), ctx({ isMac: true }))).toEqual({
      kind: 'toggle-scheme',
    });
    expect(hotkeyAction(key('?'), ctx())).toEqual({ kind: 'shortcuts' });
    expect(hotkeyAction(key('F1'), ctx())).toEqual({ kind: 'shortcuts' });
    const input = document.createElement('input');
    expect(hotkeyAction(key('?', {}, input), ctx())).toBeNull();
    expect(
      hotkeyAction(key('1', { ctrlKey: true }, document.createElement('textarea')), ctx()),
    ).toBeNull();
  });
});

describe('routes and navigation', () => {
  it('lists fourteen routes with Device Info first', () => {
    expect(TOOL_ROUTE_INFO).toHaveLength(14);
    expect(TOOL_ROUTE_INFO[0].path).toBe('/device-info');
  });

  it('drops hidden routes and empty sections', () => {
    const sections = buildNavSections({
      isHidden: (p) => p !== '/settings' && p !== '/insights',
      isDisabled: () => false,
    });
    expect(sections.map((s) => [s.title, s.routes.map((r) => r.path)])).toEqual([
      ['App', ['/insights', '/settings']],
    ]);
    const all = buildNavSections({ isHidden: () => false, isDisabled: () => false });
    expect(all.map((s) => s.title)).toEqual(['Device', 'Create', 'Library', 'App']);
    expect(all[3].routes.map((r) => r.path)).toEqual([
      '/velloran-network',
      '/insights',
      '/settings',
    ]);
  });
});

describe('keyboard shortcut reference', () => {
  it('has thirty rows and filters by description or key', () => {
    expect(KEYBOARD_SHORTCUTS).toHaveLength(30);
    expect(filterShortcuts('redo')).toHaveLength(1);
    expect(filterShortcuts('ctrl+9').map((s) => s.description)).toEqual(['Go to Settings']);
    expect(filterShortcuts('   ')).toHaveLength(30);
    expect(groupShortcuts(filterShortcuts('export')).map((g) => g.category)).toEqual([
      'Auto-Sampler',
    ]);
  });

  it('writes keys for the platform', () => {
    expect(platformKeys(['Cmd+Shift+Z', 'Ctrl+Shift+Z', 'Cmd+Y', 'Ctrl+Y'], false)).toEqual([
      'Ctrl+Shift+Z',
      'Ctrl+Y',
    ]);
    expect(platformKeys(['Cmd+,', 'Ctrl+,'], true)).toEqual(['Cmd+,']);
    expect(platformKeys(['?', 'F1'], true)).toEqual(['?', 'F1']);
  });
});

describe('small layout rules', () => {
  it.each([
    [1, 230],
    [1.25, 270],
    [1.26, 310],
    [0.85, 230],
  ])('font scale %d gives a %i px navigation bar', (scale, width) => {
    expect(sidebarWidthFor(scale)).toBe(width);
  });

  it.each([
    ['EP-1320 Medieval', 1],
    ['EP-133 K.O. II', 0],
    ['ko ii', 0],
    ['EP-40 Riddim', 2],
    ['something else', null],
    [null, null],
  ])('splash picture for %j', (text, index) => {
    expect(splashDeviceIndex(text)).toBe(index);
  });

  it('names pages by path', () => {
    expect(pageName('/')).toBe('home');
    expect(pageName('/file-manager')).toBe('file-manager');
  });

  it('reminds of a backup only when none exists or it is older than 30 days', () => {
    const now = 10 * BACKUP_REMINDER_AGE_MS;
    expect(backupReminderText(null, now)).toMatch(
      /^You have no backup for this device yet\. {2}A quick/,
    );
    expect(backupReminderText({ createdAt: now - BACKUP_REMINDER_AGE_MS }, now)).toBeNull();
    expect(backupReminderText({ createdAt: now - BACKUP_REMINDER_AGE_MS - 1 }, now)).toMatch(
      /^It has been a while/,
    );
  });
});
