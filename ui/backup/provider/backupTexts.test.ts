// The words of a projects backup that could not read every project.
import { describe, expect, it } from 'vitest';
import { projectsLeftOutText } from './backupTexts';

describe('a projects backup that left projects out', () => {
  it.each([
    [
      'one left out, the rest saved',
      [{ id: '03', reason: 'timed out' }],
      1,
      'saved',
      'Could not back up project P03 (timed out). The saved file holds the other 1 project; back up the missing one on its own once the device answers again.',
    ],
    [
      'two left out, the rest saved',
      [
        { id: '03', reason: 'timed out' },
        { id: '07', reason: 'unreadable' },
      ],
      5,
      'downloaded',
      'Could not back up projects P03 (timed out), P07 (unreadable). The saved file holds the other 5 projects; back up the missing ones on their own once the device answers again.',
    ],
    [
      'the save cancelled: nothing is claimed kept',
      [{ id: '03', reason: 'timed out' }],
      4,
      'cancelled',
      'Could not back up project P03 (timed out), and the file with the other 4 projects was not saved: the save was cancelled. Back up again once the device answers.',
    ],
  ] as const)('%s', (_, failed, count, outcome, words) => {
    expect(projectsLeftOutText(failed, count, outcome)).toBe(words);
  });
});
