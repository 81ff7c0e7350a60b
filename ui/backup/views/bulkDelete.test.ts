// Deleting several backups: the question, the outcome notice, and a failure that does not
// stop the others.
import { describe, expect, it, vi } from 'vitest';
import { bulkDeleteNotice, bulkDeleteQuestion, deleteBackupsInTurn } from './bulkDelete';

describe('deleting several backups', () => {
  it.each([
    [1, 0, 'Delete 1 backup from your library? This cannot be undone.'],
    [
      3,
      1,
      'Delete 3 backups from your library? This cannot be undone. One of them is marked as kept.',
    ],
    [
      4,
      2,
      'Delete 4 backups from your library? This cannot be undone. 2 of them are marked as kept.',
    ],
  ])('asks about %i with %i kept', (count, pinned, text) => {
    expect(bulkDeleteQuestion(count, pinned)).toBe(text);
  });

  it('goes on past a failure and reports it', async () => {
    const failures = vi.fn();
    const removed: string[] = [];
    const failed = await deleteBackupsInTurn(['a', 'b', 'c'], failures, async (id) => {
      if (id === 'b') throw new Error('locked');
      removed.push(id);
    });
    expect([failed, removed, failures.mock.calls.map((c) => c[0])]).toEqual([1, ['a', 'c'], ['b']]);
    expect(bulkDeleteNotice(3, failed)).toEqual({
      color: 'yellow',
      title: 'Some Backups Not Deleted',
      message: 'Removed 2 of 3 backups.  1 could not be deleted.',
    });
    expect(bulkDeleteNotice(1, 0).message).toBe('Removed 1 backup from your library.');
  });
});
