// Which of a slot's settings survive for each model, and the metadata a write-back writes over an origin slot or into a free one.
import { describe, expect, it } from 'vitest';
import { markPartialMetadata, type SampleMetadata } from '../../device';
import { buildWriteBackMetadata, captureSlotSettings, sanitiseSlotSettings } from './slotSettings';

const core = { name: 'A Very Long Sample Name', channels: 1, samplerate: 46875, format: 's16' };

describe('sanitiseSlotSettings', () => {
  it.each<[string, string | null, SampleMetadata, SampleMetadata]>([
    [
      'keeps in-range values and drops other keys',
      'EP-133',
      {
        name: 'x',
        'sound.pitch': 3,
        'sound.rootnote': 60,
        'sound.playmode': 'key',
        'envelope.attack': 0,
        'envelope.release': 200,
      },
      {
        'sound.rootnote': 60,
        'sound.playmode': 'key',
        'envelope.attack': 0,
        'envelope.release': 200,
      },
    ],
    [
      'drops out-of-range and fractional numbers; a bad release takes the play mode default',
      'EP-133',
      {
        'sound.rootnote': 128,
        'sound.playmode': 'oneshot',
        'envelope.attack': 256,
        'envelope.release': 2.5,
      },
      { 'sound.playmode': 'oneshot', 'envelope.release': 255 },
    ],
    [
      'a play mode the model cannot take is dropped, and no release is invented without one',
      'EP-133',
      { 'sound.playmode': 'loop', 'time.mode': 'bpm', 'sound.bpm': 120 },
      {},
    ],
    [
      'a model that writes time mode keeps loop and bpm, with the loop release default',
      'EP-40',
      { 'sound.playmode': 'loop', 'time.mode': 'bpm', 'sound.bpm': 120 },
      { 'sound.playmode': 'loop', 'envelope.release': 15, 'time.mode': 'bpm', 'sound.bpm': 120 },
    ],
    [
      'time mode without a usable bpm is dropped',
      'EP-40',
      { 'sound.playmode': 'legato', 'time.mode': 'bpm', 'sound.bpm': 0 },
      { 'sound.playmode': 'legato', 'envelope.release': 64 },
    ],
    [
      'an unknown model gets one-shot and key only',
      null,
      { 'sound.playmode': 'legato', 'envelope.release': 9 },
      { 'envelope.release': 9 },
    ],
  ])('%s', (_name, product, metadata, expected) => {
    expect(sanitiseSlotSettings(metadata, product)).toEqual(expected);
  });
});

describe('captureSlotSettings', () => {
  it.each<[string, SampleMetadata | null, 'device' | 'listing', unknown]>([
    ['missing metadata', null, 'device', null],
    ['empty metadata', {}, 'device', null],
    ['salvaged metadata', markPartialMetadata({ 'sound.playmode': 'key' }), 'device', null],
    ['a bare listing entry', { name: 'Kick', channels: 1 }, 'listing', null],
    [
      'a listing entry whose details were read',
      { name: 'Kick', 'sound.playmode': 'key' },
      'listing',
      { slotSettings: { 'sound.playmode': 'key', 'envelope.release': 15 }, slotLooped: false },
    ],
    [
      'device metadata with no settings',
      { name: 'Kick' },
      'device',
      { slotSettings: {}, slotLooped: false },
    ],
    [
      'a looped sound is marked looped',
      { 'sound.loopstart': 0, 'sound.loopend': 1 },
      'device',
      { slotSettings: {}, slotLooped: true },
    ],
  ])('%s', (_name, metadata, source, expected) => {
    expect(captureSlotSettings(metadata, 'EP-133', source)).toEqual(expected);
  });
});

describe('buildWriteBackMetadata', () => {
  const slot: SampleMetadata = {
    'sound.rootnote': 48,
    'sound.playmode': 'key',
    'envelope.attack': 5,
    'envelope.release': 40,
    'time.mode': 'bpm',
    'sound.bpm': 110,
  };

  it('over an origin slot keeps its settings under the edits, and reports a refused play mode', () => {
    const out = buildWriteBackMetadata({
      placement: 'overwrite',
      core,
      product: 'EP-133',
      slotMetadata: slot,
      edits: { 'sound.playmode': 'loop', 'envelope.attack': 20 },
    });
    expect(out).toEqual({
      metadata: {
        'sound.rootnote': 48,
        'sound.playmode': 'key',
        'envelope.attack': 20,
        'envelope.release': 40,
        name: 'A Very Long Samp',
        channels: 1,
        samplerate: 46875,
        format: 's16',
      },
      droppedPlaymode: 'loop',
    });
  });

  it('switching bpm sync off over a bpm slot writes time mode off without a bpm', () => {
    const { metadata, droppedPlaymode } = buildWriteBackMetadata({
      placement: 'overwrite',
      core,
      product: 'EP-40',
      slotMetadata: slot,
      edits: { 'time.mode': 'off' },
    });
    expect(droppedPlaymode).toBeNull();
    expect(metadata['time.mode']).toBe('off');
    expect(metadata).not.toHaveProperty('sound.bpm');
  });

  it.each<[string, string, SampleMetadata, string | null]>([
    [
      'EP-133',
      'loop',
      {
        name: 'A Very Long Samp',
        channels: 1,
        samplerate: 46875,
        format: 's16',
        'sound.rootnote': 60,
      },
      'loop',
    ],
    [
      'EP-40',
      'loop',
      {
        name: 'A Very Long Samp',
        channels: 1,
        samplerate: 46875,
        format: 's16',
        'sound.rootnote': 60,
        'sound.playmode': 'loop',
        'time.mode': 'bpm',
        'sound.bpm': 90,
      },
      null,
    ],
  ])(
    'into a free slot on %s uses the file parameters (play mode %s)',
    (product, mode, expected, dropped) => {
      const out = buildWriteBackMetadata({
        placement: 'free_slots',
        core,
        product,
        soundParameters: {
          name: 'ignored',
          channels: 2,
          'sound.rootnote': 60,
          'sound.playmode': mode,
          'time.mode': 'bpm',
          'sound.bpm': 90,
        },
      });
      expect(out).toEqual({ metadata: expected, droppedPlaymode: dropped });
    },
  );
});
