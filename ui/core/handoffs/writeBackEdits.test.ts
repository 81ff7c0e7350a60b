// What the batch processor's edits touch on the device, as the write-back carries it.
import { describe, expect, it } from 'vitest';
import { buildSlotSettingEdits } from './writeBackEdits';

type Meta = Record<string, unknown>;

describe('buildSlotSettingEdits', () => {
  const processed: Meta = {
    'sound.playmode': 'legato',
    'sound.rootnote': 62,
    'envelope.attack': 10,
    'time.mode': 'bpm',
    'sound.bpm': 96,
  };
  it.each<[string, string[], Meta | null, Meta]>([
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
