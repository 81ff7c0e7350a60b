import { afterEach, expect, it } from 'vitest';
import { getSessionLogEntries } from '../diagnostics/sessionLog';
import { registerLibraryRescan, rescanLibraryStorage } from './libraryRescan';

afterEach(() => {
  for (const kind of ['projects', 'packs', 'backups'] as const) registerLibraryRescan(kind, null);
});

it('runs the registered rescans one after another and counts a missing one as 0', async () => {
  const order: string[] = [];
  registerLibraryRescan('projects', async () => {
    order.push('projects start');
    await new Promise((r) => setTimeout(r, 10));
    order.push('projects end');
    return 2;
  });
  registerLibraryRescan('packs', async () => {
    order.push('packs');
    return 1;
  });
  expect(await rescanLibraryStorage()).toEqual({ projects: 2, packs: 1, backups: 0 });
  expect(order).toEqual(['projects start', 'projects end', 'packs']);
  expect(getSessionLogEntries().at(-1)?.message).toBe(
    '[LibraryRescan] Recovered 2 project(s), 1 pack(s), 0 backup(s)',
  );
});
