import { describe, expect, it } from 'vitest';
import { listOf, stateWith } from '../state/testFixtures';
import { alreadyLoaded, loadedAgainNotice, planKeyDrop } from './keyDrop';

const files = (...names: string[]) => names.map((n) => new File([new Uint8Array(4)], n));
const notes = (plan: ReturnType<typeof planKeyDrop>) => plan.placements.map((p) => p.note);

describe('files dropped on a key', () => {
  it.each([
    ['one file on the key', listOf('multisample', [48]), 60, 1, [60], null],
    [
      'three files from the key up, past a taken root',
      listOf('multisample', [61]),
      60,
      3,
      [60, 62, 63],
      null,
    ],
    [
      'more files than room in the list',
      listOf(
        'multisample',
        Array.from({ length: 23 }, (_, i) => 30 + i),
      ),
      80,
      3,
      [80],
      'Loaded 1 file from G#4; 2 files did not fit because the list holds at most 24 samples.',
    ],
    [
      'more files than keys above',
      listOf('multisample', [48]),
      125,
      4,
      [125, 126, 127],
      'Loaded 3 files from F8; 1 file did not fit because no free key was left above G8.',
    ],
    [
      'several files in a one-sample mode',
      stateWith('pitched'),
      60,
      2,
      [60],
      'This mode holds one sample, so only f0.wav was loaded. Switch to Multisample to load 2 files onto the keyboard at once.',
    ],
  ])('%s', (_, state, key, count, placed, message) => {
    const dropped = files(...Array.from({ length: count }, (_, i) => `f${i}.wav`));
    const plan = planKeyDrop(state, key, dropped);
    expect(notes(plan)).toEqual(placed);
    expect(plan.placements.map((p) => p.file)).toEqual(dropped.slice(0, placed.length));
    expect(plan.notice?.message ?? null).toBe(message);
  });
});

describe('files loaded a second time', () => {
  it('names files already in the list and files twice in one load, once each', () => {
    const state = stateWith('multisample');
    const listed = {
      ...state,
      multisampleFiles: [
        { ...listOf('multisample', [60]).multisampleFiles[0], name: 'kick.wav', fileSize: 4 },
      ],
    };
    const again = alreadyLoaded(listed, files('kick.wav', 'snare.wav', 'snare.wav', 'hat.wav'));
    expect(again).toEqual(['kick.wav', 'snare.wav']);
    expect(loadedAgainNotice(again)?.message).toBe(
      'kick.wav and snare.wav were already loaded and are now in the list twice. Remove the extra row if you did not mean to add them again.',
    );
    // A file of the same name but other bytes is another file.
    expect(alreadyLoaded(listed, [new File([new Uint8Array(9)], 'kick.wav')])).toEqual([]);
    expect(loadedAgainNotice([])).toBeNull();
  });
});
