// The question before stems are thrown away: asked while any stem is not in the library, naming
// how many; not asked once every stem is there.
import { describe, expect, it } from 'vitest';
import { buildStemsResult } from './stemsResult';
import { discardQuestion } from './discardQuestion';
import type { StemsResult } from './types';

const answer = {
  source_name: 'song.wav',
  model: 'htdemucs-4s',
  duration_seconds: 10,
  stems: ['drums', 'bass', 'vocals'].map((key) => ({ key, path: `/cache/j/${key}.wav` })),
};
const fresh = () => buildStemsResult(answer, 'Song.wav', 16, 'j');
const saved = (ids: (string | null)[], error: string | null): StemsResult => {
  const result = fresh();
  return {
    ...result,
    packId: 'p',
    packName: 'Song Stems',
    librarySaveError: error,
    stems: result.stems.map((s, i) => ({ ...s, entryId: ids[i] })),
  };
};

describe('the question before stems are discarded', () => {
  it.each([
    ['none saved', fresh(), 'The 3 stems of “Song” are not saved to your library.'],
    [
      'a save that stopped part-way',
      saved(['e1', null, null], 'The disk is full.'),
      '2 of the 3 stems of “Song” are not saved to your library.',
    ],
  ])('names the stems that would be lost when %s', (_, result, lead) => {
    const question = discardQuestion(result, 'choose another song');
    expect(question?.message).toBe(
      `${lead} Choosing a different song deletes them. To keep them, save them to your library first, or export the ones you want as files.`,
    );
    expect(question).toMatchObject({ confirm: 'Discard Stems', cancel: 'Keep Stems' });
  });

  it('asks nothing once every stem is in the library', () => {
    expect(discardQuestion(saved(['e1', 'e2', 'e3'], null), 'split again')).toBeNull();
  });
});
