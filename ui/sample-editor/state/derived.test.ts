import { describe, expect, it } from 'vitest';
import { currentPlayMode } from './currentPlayMode';
import { computeMultisampleLimits } from './useMultisampleLimits';
import { midiNoteToName, parseNoteName, parseRootNoteFromFileName } from './notes';
import { buildMultisampleSession, recoverSession } from './recovery';
import { audioFromParts } from './sessionAudio';
import { multisampleReducer } from './reducer';
import { computeKitPadNotes, scaleNotesFrom } from './scales';
import { fakeBuffer, listOf, loadAction, stateWith } from './testFixtures';
import type { RecoverableSession } from '../../core';

describe('note names', () => {
  it.each([
    ['C3', 'C3', 60],
    ['C4', 'C4', 60],
    ['Db3', 'C3', 61],
    ['c#3', 'C3', 61],
    ['A-1', 'C3', 21],
    ['Cb3', 'C3', 60],
    ['E#3', 'C3', 60],
    ['H2', 'C3', 60],
    ['', 'C4', 60],
  ] as const)('parseNoteName(%s, %s) = %i', (text, mapping, note) => {
    expect(parseNoteName(text, mapping)).toBe(note);
  });

  it.each([
    ['Strings C1.wav', 'C3', 36],
    ['Strings C1.wav', 'C4', 24],
    ['Piano-060.wav', 'C4', 60],
    ['Pad 120.wav', 'C3', -1],
    ['Bass 2 A1.wav', 'C3', -1],
    ['Lead_Ab2_soft.aif', 'C3', 56],
    ['Kick.wav', 'C3', -1],
  ] as const)('root of %s under %s is %i', (name, mapping, root) => {
    expect(parseRootNoteFromFileName(name, mapping)).toBe(root);
  });

  it('names notes under C3 unless told otherwise', () => {
    expect([midiNoteToName(60), midiNoteToName(60, 'C4'), midiNoteToName(61, 'C3')]).toEqual([
      'C3',
      'C4',
      'C#3',
    ]);
  });
});

describe('kit scales', () => {
  it('puts the root on the root pad and walks down the scale before it', () => {
    expect(computeKitPadNotes(60, 'major', 3)).toEqual([
      55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74,
    ]);
    expect(computeKitPadNotes(48, 'chromatic', 0)).toEqual(
      Array.from({ length: 12 }, (_, i) => 48 + i),
    );
  });

  it('lists scale notes upward and stops at 127', () => {
    expect(scaleNotesFrom(0, 'minor_pentatonic', 60, 4)).toEqual([60, 63, 65, 67]);
    expect(scaleNotesFrom(0, 'chromatic', 125, 10)).toEqual([125, 126, 127]);
  });
});

describe('derived figures', () => {
  it('halve the duration with 2x speed and add a guard between assigned zones', () => {
    const fast = multisampleReducer(listOf('multisample', [40, 50, 60], 10), {
      type: 'SET_PITCH_SHIFT_OCTAVES',
      payload: 1,
    });
    const limits = computeMultisampleLimits(fast);
    expect(limits.totalDuration).toBe(30);
    expect(limits.effectiveDuration).toBeCloseTo(15.04, 6);
    expect([limits.maxDuration, limits.isOverDurationLimit, limits.canAddSample]).toEqual([
      40,
      false,
      true,
    ]);
  });

  it('count only loaded, assigned samples and their trimmed spans', () => {
    let s = listOf('kit', [40, 50], 4);
    s = multisampleReducer(s, {
      type: 'UPDATE_FILE',
      payload: { index: 0, updates: { inPoint: 1, outPoint: 3 } },
    });
    s = multisampleReducer(s, { type: 'UNASSIGN_SAMPLE', payload: 1 });
    s = multisampleReducer(s, loadAction('unloaded.wav', { loaded: false, seconds: 9 }));
    const limits = computeMultisampleLimits(s);
    expect([limits.assignedCount, limits.totalDuration, limits.effectiveDuration]).toEqual([
      2, 2, 2.02,
    ]);
  });

  it('a full single slot cannot take another sample', () => {
    const limits = computeMultisampleLimits(stateWith('single', loadAction('a.wav')));
    expect([limits.activeFiles.length, limits.canAddSample, limits.assignedSamples]).toEqual([
      1,
      false,
      [],
    ]);
  });

  it.each([
    ['single', false, 'oneshot'],
    ['loop', false, 'loop'],
    ['pitched', true, 'legato'],
    ['pitched', false, 'key'],
    ['multisample', false, 'key'],
    ['kit', false, 'oneshot'],
  ] as const)('%s (legato %s) plays as %s', (mode, legato, playMode) => {
    const s = stateWith(mode);
    expect(currentPlayMode({ ...s, globalParams: { ...s.globalParams, legato } })).toBe(playMode);
  });
});

describe('session records', () => {
  it('saves the active samples without live objects, audio by key, and brings them back unloaded', () => {
    const state = listOf('kit', [40, 50]);
    const { record: saved, audio } = buildMultisampleSession({ ...state, presetName: 'Drums' });
    expect(
      saved.files.map((f) => [f.audioBuffer, f.file, f.serialisedAudioBuffer, typeof f.audioKey]),
    ).toEqual([
      [null, null, undefined, 'string'],
      [null, null, undefined, 'string'],
    ]);
    expect(audio.map((a) => a.key)).toEqual(saved.files.map((f) => f.audioKey));
    expect(new Set(audio.map((a) => a.key)).size).toBe(2);
    expect(audio.map((a) => audioFromParts([...a.parts!()])?.channelData[0].length)).toEqual([
      44100, 44100,
    ]);
    const session = {
      metadata: { type: 'multisample' },
      state: saved,
    } as unknown as RecoverableSession<typeof saved>;
    const back = recoverSession(
      { ...stateWith('single', loadAction('x.wav')), selectedMultisampleIndex: 1 },
      session,
    );
    expect([
      back.mode,
      back.presetName,
      back.multisampleFiles.map((f) => f.isLoaded),
      back.selectedMultisampleIndex,
    ]).toEqual(['kit', 'Drums', [false, false], null]);
    const restored = multisampleReducer(back, {
      type: 'RESTORE_AUDIO_BUFFER',
      payload: { index: 1, audioBuffer: fakeBuffer() },
    });
    expect(restored.multisampleFiles.map((f) => f.isLoaded)).toEqual([false, true]);
    // Until its audio is back, a sample still names its stored audio, which stays referenced.
    expect(buildMultisampleSession(restored).audio.map((a) => [a.key, !!a.parts])).toEqual([
      [saved.files[0].audioKey, false],
      [expect.any(String), true],
    ]);
  });

  it("keeps a buffer's key through renames and settings; an edited buffer gets a new one", () => {
    const state = listOf('multisample', [40, 50]);
    const keys = (s: typeof state) => buildMultisampleSession(s).audio.map((a) => a.key);
    const before = keys(state);
    const renamed = multisampleReducer(
      multisampleReducer(state, { type: 'SET_PRESET_NAME', payload: 'Pad' }),
      { type: 'UPDATE_FILE', payload: { index: 0, updates: { name: 'other.wav' } } },
    );
    expect(keys(renamed)).toEqual(before);
    const edited = multisampleReducer(renamed, {
      type: 'UPDATE_FILE',
      payload: { index: 1, updates: { audioBuffer: fakeBuffer(2) } },
    });
    const after = keys(edited);
    expect(after[0]).toBe(before[0]);
    expect(before).not.toContain(after[1]);
  });

  it('ignores records of other tools', () => {
    const state = stateWith('single');
    const other = {
      metadata: { type: 'batch_processor' },
      state: {},
    } as unknown as RecoverableSession;
    expect(recoverSession(state, other)).toBe(state);
  });
});
