import { describe, expect, it } from 'vitest';
import {
  createEditorStore,
  editorStoreReducer,
  type EditorCommand,
  type EditorStore,
} from './editorStore';
import { loadAction, roots, stateWith } from './testFixtures';
import { historyKeyCommand, summariseHistory } from './undoHistory';
import type { MultisampleAction } from './types';

const run = (store: EditorStore, ...commands: EditorCommand[]) =>
  commands.reduce(editorStoreReducer, store);
const dispatch = (action: MultisampleAction): EditorCommand => ({ kind: 'dispatch', action });
const rename = (name: string) => dispatch({ type: 'SET_PRESET_NAME', payload: name });
const fresh = () => createEditorStore(stateWith('multisample'));

describe('undo history', () => {
  it('keeps 20 steps and restores the oldest kept one last', () => {
    const names = Array.from({ length: 25 }, (_, i) => rename(`n${i}`));
    let store = run(fresh(), ...names);
    expect(summariseHistory(store.history).historyLength).toBe(20);
    let undos = 0;
    while (summariseHistory(store.history).canUndo) {
      store = run(store, { kind: 'undo' });
      undos++;
    }
    expect([undos, store.state.presetName]).toEqual([20, 'n4']);
  });

  it('labels entries, redo comes back as "Current state", and a new change empties redo', () => {
    let store = run(
      fresh(),
      dispatch({ type: 'SET_BIT_DEPTH', payload: 8 }),
      dispatch({ type: 'SET_KIT_ROOT_PAD', payload: 5 }),
    );
    expect(summariseHistory(store.history).undoDescription).toBe('SET_KIT_ROOT_PAD');
    store = run(store, { kind: 'undo' });
    expect(summariseHistory(store.history)).toMatchObject({
      undoDescription: 'Set bit depth',
      redoDescription: 'Current state',
    });
    store = run(store, { kind: 'redo' });
    expect(store.state.kitRootPad).toBe(5);
    store = run(store, { kind: 'undo' }, rename('x'));
    expect(summariseHistory(store.history).canRedo).toBe(false);
  });

  it('records each knob turn as its own step, apart from the load before it', () => {
    const loads = ['a', 'b', 'c', 'd', 'e'].map((n, i) =>
      dispatch(loadAction(`${n}.wav`, { rootNoteOverride: 40 + i })),
    );
    let store = run(
      fresh(),
      ...loads.slice(0, 4),
      dispatch({ type: 'SET_PITCH', payload: 2 }),
      loads[4]!,
      dispatch({ type: 'SET_PITCH', payload: 4 }),
    );
    const seen = () => [store.state.multisampleFiles.length, store.state.globalParams.pitch];
    expect(summariseHistory(store.history).undoDescription).toBe('Set pitch');
    store = run(store, { kind: 'undo' });
    expect(seen()).toEqual([5, 2]);
    store = run(store, { kind: 'undo' });
    expect(seen()).toEqual([4, 2]);
    store = run(store, { kind: 'redo' }, { kind: 'redo' });
    expect(seen()).toEqual([5, 4]);
  });

  it.each([
    ['SET_AMPLITUDE', 'amplitude', 'Set amplitude'],
    ['SET_PAN', 'pan', 'Set pan'],
    ['SET_ATTACK', 'attack', 'Set attack'],
    ['SET_RELEASE', 'release', 'Set release'],
    ['SET_PITCH', 'pitch', 'Set pitch'],
  ] as const)('%s is one labelled step that undo takes back alone', (type, key, label) => {
    let store = run(fresh(), rename('a'), dispatch({ type, payload: 7 }));
    expect(summariseHistory(store.history)).toMatchObject({
      historyLength: 2,
      undoDescription: label,
    });
    store = run(store, { kind: 'undo' });
    expect([store.state.presetName, store.state.globalParams[key]]).toEqual([
      'a',
      fresh().state.globalParams[key],
    ]);
  });

  it('joins commits of one knob close together (key presses, wheel notches) into one turn', () => {
    const at = (type: 'SET_PITCH' | 'SET_PAN', payload: number, now: number): EditorCommand => ({
      kind: 'dispatch',
      action: { type, payload },
      now,
    });
    let store = run(
      fresh(),
      at('SET_PITCH', 1, 0),
      at('SET_PITCH', 2, 600),
      at('SET_PITCH', 3, 1500),
      at('SET_PITCH', 4, 2600),
      at('SET_PAN', 10, 2700),
      at('SET_PITCH', 5, 2800),
    );
    expect(store.history.undo.map((e) => e.description)).toEqual([
      'Set pitch',
      'Set pitch',
      'Set pan',
      'Set pitch',
    ]);
    const pitchAfterUndos = [1, 2, 3, 4].map(() => {
      store = run(store, { kind: 'undo' });
      return store.state.globalParams.pitch;
    });
    expect(pitchAfterUndos).toEqual([4, 4, 3, 0]);
    // After an undo a new commit starts a step of its own.
    store = run(store, { kind: 'redo' }, at('SET_PITCH', 9, 2900));
    expect(summariseHistory(store.history).historyLength).toBe(2);
  });

  it('undo and redo on empty stacks change nothing', () => {
    const store = fresh();
    expect(run(store, { kind: 'undo' }, { kind: 'redo' })).toBe(store);
  });
});

describe('compound changes are one undo step', () => {
  const slices = Array.from({ length: 24 }, (_, i) =>
    loadAction(`slice ${i}.wav`, { rootNoteOverride: 36 + i }),
  );

  it('a batch of 24 loads undoes in one step even past the history limit', () => {
    let store = run(
      fresh(),
      rename('before'),
      dispatch({ type: 'BATCH', payload: { description: 'Chop into slices', actions: slices } }),
    );
    expect(store.state.multisampleFiles).toHaveLength(24);
    expect(summariseHistory(store.history)).toMatchObject({
      historyLength: 2,
      undoDescription: 'Chop into slices',
    });
    store = run(store, { kind: 'undo' });
    expect([store.state.multisampleFiles.length, store.state.presetName]).toEqual([0, 'before']);
  });

  it('actions between begin and end (also nested) are one step', () => {
    let store = run(
      fresh(),
      { kind: 'beginCompound', description: 'Apply to all' },
      ...slices.slice(0, 3).map(dispatch),
      { kind: 'beginCompound', description: 'inner' },
      rename('inside'),
      { kind: 'endCompound' },
      dispatch({ type: 'OPTIMIZE_ASSIGNMENTS' }),
      { kind: 'endCompound' },
    );
    expect(summariseHistory(store.history)).toMatchObject({
      historyLength: 1,
      undoDescription: 'Apply to all',
    });
    store = run(store, { kind: 'undo' });
    expect([roots(store.state), store.state.presetName]).toEqual([[], 'New Sample']);
    store = run(store, { kind: 'redo' });
    expect(roots(store.state)).toEqual([36, 37, 38]);
    store = run(store, rename('after'));
    expect(summariseHistory(store.history).historyLength).toBe(2);
  });

  it('changes applied without recording leave the history alone', () => {
    const store = run(fresh(), { kind: 'apply', action: loadAction('a.wav') });
    expect([store.state.multisampleFiles.length, store.history.undo.length]).toEqual([1, 0]);
  });
});

describe('history keys', () => {
  it.each([
    [{ key: 'z', ctrlKey: true }, 'undo'],
    [{ key: 'Z', metaKey: true }, 'undo'],
    [{ key: 'Z', ctrlKey: true, shiftKey: true }, 'redo'],
    [{ key: 'y', metaKey: true }, 'redo'],
    [{ key: 'Y', ctrlKey: true }, 'redo'],
    [{ key: 'z' }, null],
    [{ key: 'x', ctrlKey: true }, null],
  ])('%o → %s', (keys, command) => {
    expect(historyKeyCommand({ ctrlKey: false, metaKey: false, shiftKey: false, ...keys })).toBe(
      command,
    );
  });
});
