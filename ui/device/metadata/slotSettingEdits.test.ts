import { describe, expect, it } from 'vitest';
import type { SampleMetadata } from './sampleMetadata';
import { buildSlotSettingEdits } from './slotSettingEdits';

describe('buildSlotSettingEdits', () => {
  const processed: SampleMetadata = {
    'sound.playmode': 'legato',
    'sound.rootnote': 62,
    'envelope.attack': 10,
    'time.mode': 'bpm',
    'sound.bpm': 96,
  };
  it.each<[string, string[], SampleMetadata | null, SampleMetadata]>([
    ['nothing edited', [], processed, {}],
    [
      'legato and root note',
      ['legato', 'rootNote'],
      processed,
      { 'sound.playmode': 'legato', 'sound.rootnote': 62 },
    ],
    ['bpm sync on', ['bpmSync'], processed, { 'time.mode': 'bpm', 'sound.bpm': 96 }],
    [
      'bpm sync off writes "off" beside the file bpm',
      ['targetBpm'],
      { 'sound.bpm': 96 },
      { 'time.mode': 'off', 'sound.bpm': 96 },
    ],
    ['bpm sync off without metadata', ['bpmSync'], null, { 'time.mode': 'off' }],
    ['a release edit absent from the file is not invented', ['envelopeRelease'], processed, {}],
    ['unknown edit keys are ignored', ['gain'], processed, {}],
  ])('%s', (_name, keys, metadata, expected) => {
    expect(buildSlotSettingEdits(metadata, keys)).toEqual(expected);
  });
});
