// Sentences that name slots stay one readable line however many slots a file lists.
import { describe, expect, it } from 'vitest';
import { settingsNotKeptText } from '../archive/backupSoundSettings';
import { uncheckedText } from './backupChecks';
import { describeGaps } from './backupGaps';

const slots = (n: number) => Array.from({ length: n }, (_, i) => i + 1);
const FIRST_TEN = '1, 2, 3, 4, 5, 6, 7, 8, 9, 10';

describe('slot lists in a sentence', () => {
  it.each([
    [
      'what nothing checked',
      () => uncheckedText({ sounds: slots(500), projects: [] }),
      `for the sounds for slots ${FIRST_TEN} and 490 more,`,
    ],
    [
      'what a partial backup lacks',
      () =>
        describeGaps({ missingSounds: slots(11), soundsWithoutSettings: [], missingProjects: [] }),
      `the sounds in slots ${FIRST_TEN} and 1 more`,
    ],
    [
      'sounds without settings',
      () => settingsNotKeptText({ partly: [], none: slots(150), defaults: [] }),
      `The sounds in slots ${FIRST_TEN} and 140 more have no settings at all`,
    ],
  ])('%s names ten slots and counts the rest', (_, text, words) => {
    expect(text()).toContain(words);
    expect(text()).not.toContain('11, ');
  });

  it('names every slot of a short list as before', () => {
    expect(uncheckedText({ sounds: [2, 5, 9], projects: [] })).toContain(
      'for the sounds for slots 2, 5 and 9,',
    );
    expect(uncheckedText({ sounds: slots(10), projects: [] })).toContain(
      `for the sounds for slots 1, 2, 3, 4, 5, 6, 7, 8, 9 and 10,`,
    );
  });
});
