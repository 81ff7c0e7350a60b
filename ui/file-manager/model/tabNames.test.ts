// The tab rename rule.
import { describe, expect, it } from 'vitest';
import { readTabNames, renameTab, type TabNamesBySerial } from './tabNames';

describe('renameTab', () => {
  const start: TabNamesBySerial = { A: { KICK: 'Kicks' }, B: { SFX: 'Noise' } };
  it.each<[string, string, string, TabNamesBySerial]>([
    [
      'stores a new name, trimmed',
      'BASS',
      '  Low end ',
      { A: { KICK: 'Kicks', BASS: 'Low end' }, B: { SFX: 'Noise' } },
    ],
    [
      'cuts to 12 characters',
      'BASS',
      'Sub basses and more',
      { A: { KICK: 'Kicks', BASS: 'Sub basses a' }, B: { SFX: 'Noise' } },
    ],
    ['the category name removes the custom name', 'KICK', 'KICK', { B: { SFX: 'Noise' } }],
    ['an empty name removes it', 'KICK', '   ', { B: { SFX: 'Noise' } }],
    ['renaming a tab to its own name when not custom stores nothing', 'BASS', 'BASS', start],
  ])('%s', (_name, category, text, expected) => {
    expect(renameTab(start, 'A', category, text)).toEqual(expected);
    expect(start).toEqual({ A: { KICK: 'Kicks' }, B: { SFX: 'Noise' } });
  });

  it('reads only text names from the stored preference', () => {
    expect(readTabNames({ A: { KICK: 'K', SNARE: 5, CYMB: '' }, B: 'x', C: {} })).toEqual({
      A: { KICK: 'K' },
    });
  });
});
