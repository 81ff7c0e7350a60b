// The last line of a restore and the words for what a backup could not bring back.
import { describe, expect, it } from 'vitest';
import { damagedOfferText, everythingElseQuestion, leftOutNotice } from '../views/restoreTexts';
import { restoreOutcomeText } from './restoreOutcome';
import type { RestoreResult } from './restoreTypes';

const whole: RestoreResult = {
  samplesUploaded: 5,
  samplesSkipped: 2,
  samplesRemapped: 0,
  samplesRelocated: 0,
  relocations: [],
  samplesOverwritten: 0,
  referencesRewritten: 0,
  projectsRestored: 9,
  projectsFailed: 0,
  failedProjects: [],
  settingsRestored: 0,
  loopPointsDropped: 0,
  loopPointsDroppedSlots: [],
  leftOut: { damaged: [], missingSounds: [], missingProjects: [] },
  bytesUploaded: 0,
  bytesSaved: 0,
};
const sound2 = { member: '/sounds/002 a.wav', what: '/sounds/002 a.wav does not match', slot: 2 };
const p01 = { member: '/projects/P01.tar', what: '/projects/P01.tar is cut', projectId: '01' };

describe('the last line of a restore', () => {
  it.each([
    ['nothing left out', {}, 'Restore complete! Uploaded 5 samples, 9 projects, skipped 2'],
    [
      'a failed project',
      { projectsFailed: 1, failedProjects: ['04'] },
      'Restore incomplete! Uploaded 5 samples, 9 projects, skipped 2',
    ],
    [
      'a damaged sound and project',
      { leftOut: { damaged: [sound2, p01], missingSounds: [], missingProjects: [] } },
      'Partial restore! Uploaded 5 samples, 9 projects, skipped 2. Not brought back: the sound for slot 2 and project P01, whose files in the backup are damaged',
    ],
    [
      'members the backup lacks and a partial backup',
      {
        leftOut: {
          damaged: [],
          missingSounds: [3],
          missingProjects: [],
          partial: { missingSounds: [], soundsWithoutSettings: [7], missingProjects: ['05'] },
        },
      },
      'Partial restore! Uploaded 5 samples, 9 projects, skipped 2. Not brought back: the sound for slot 3, which the backup lacks; the settings of the sound in slot 7 and project P05, which could not be read from the device when the backup was made',
    ],
    [
      'sounds placed in free slots, each named with where it went',
      {
        samplesRelocated: 2,
        relocations: [
          { name: 'kick', from: 5, to: 12 },
          { name: 'snare', from: 6, to: 13 },
        ],
      },
      'Restore complete! Uploaded 5 samples, 9 projects, skipped 2, 2 placed in free slots (kick from slot 5 to slot 12, snare from slot 6 to slot 13)',
    ],
  ] as const)('says so with %s', (_, change, line) => {
    expect(restoreOutcomeText({ ...whole, ...change } as RestoreResult)).toBe(line);
  });

  it('counts the loop points lost over every run it is given, not only this one', () => {
    const one = { ...whole, loopPointsDropped: 1, loopPointsDroppedSlots: [5] };
    expect(restoreOutcomeText(one)).toMatch(/\. 1 sound lost its loop points: /);
    expect(restoreOutcomeText({ ...whole }, 3)).toMatch(/\. 3 sounds lost their loop points: /);
  });
});

describe('the damaged backup offer', () => {
  it('names what stays out, one member or several', () => {
    expect(damagedOfferText([sound2])).toBe(
      'Everything else in this backup is whole. You can restore it without the sound for slot 2.',
    );
    expect(everythingElseQuestion([sound2, p01])).toMatch(
      /^The sound for slot 2 and project P01 will not be restored, because their files in the backup are damaged\. I will load the rest/,
    );
    expect(leftOutNotice([p01])).toBe(
      'Not restored: project P01, whose file in the backup is damaged.',
    );
  });
});
