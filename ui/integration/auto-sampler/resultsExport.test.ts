// The results' exports: file names per note-naming setting, the ZIP name and contents, and the
// hand-off replaying its actions through the editor's own reducer.
import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import {
  createInitialState,
  multisampleReducer,
  type MultisampleAction,
  type MultisampleState,
} from '../../sample-editor';
import { createAudioBuffer } from '../../audio';
import type { RecordedSample } from '../../auto-sampler/state/types';
import {
  buildResultsZip,
  loadIntoEditor,
  zipEntries,
  zipFileName,
} from '../../auto-sampler/results/resultsExport';

const wav = (note: number) => Uint8Array.of(82, 73, 70, 70, note);
const sample = (
  midiNote: number,
  status: RecordedSample['status'] = 'complete',
): RecordedSample => ({
  midiNote,
  status,
  blob: null,
  audioBuffer: status === 'complete' ? createAudioBuffer(2205, 1, 22050) : null,
  wavData: status === 'complete' ? wav(midiNote) : null,
  duration: status === 'complete' ? 0.1 : undefined,
});
const session = (...samples: RecordedSample[]) => new Map(samples.map((s) => [s.midiNote, s]));

describe('ZIP export', () => {
  it.each([
    ['C3', ['C2.wav', 'D#2.wav', 'F#2.wav']],
    ['C4', ['C3.wav', 'D#3.wav', 'F#3.wav']],
  ] as const)(
    'notes 48, 51, 54 under the %s naming are %j, lowest first',
    async (mapping, names) => {
      const entries = zipEntries(session(sample(54), sample(48), sample(51)), mapping);
      expect(Object.keys(entries)).toEqual(names);
      const back = unzipSync(await buildResultsZip(entries));
      expect(Object.keys(back)).toEqual(names);
      expect(Array.from(back[names[0]])).toEqual(Array.from(wav(48)));
    },
  );

  it('takes only complete notes with their file; a recovered note without its buffer still counts', () => {
    const recovered = { ...sample(60), audioBuffer: null };
    const entries = zipEntries(
      session(sample(48, 'error'), sample(51, 'pending'), recovered),
      'C4',
    );
    expect(Object.keys(entries)).toEqual(['C4.wav']);
  });

  it('is named from the UTC time: 2026-03-07 14:05:09 -> AutoSampler_20260307_140509.zip', () => {
    expect(zipFileName(new Date(Date.UTC(2026, 2, 7, 14, 5, 9, 870)))).toBe(
      'AutoSampler_20260307_140509.zip',
    );
  });
});

describe('hand-off to the sample editor', () => {
  it('replaces what the editor held with the finished notes as an assigned multisample', () => {
    let editor: MultisampleState = createInitialState('C4');
    const actions: MultisampleAction[] = [];
    const run = (action: MultisampleAction) => {
      actions.push(action);
      editor = multisampleReducer(editor, action);
    };
    run({ type: 'SET_MODE', payload: 'multisample' });
    run({
      type: 'LOAD_FILE',
      payload: {
        file: new File([new Uint8Array(4)], 'old.wav'),
        audioBuffer: createAudioBuffer(100, 1, 44100),
        metadata: { sampleRate: 44100, bitDepth: 16, channels: 1, duration: 0.01, midiNote: 30 },
      },
    });
    run({ type: 'SET_MODE', payload: 'single' });
    actions.length = 0;

    const outcome = loadIntoEditor(
      session(sample(54), sample(48), sample(51, 'error'), sample(60)),
      'C4',
      run,
    );
    expect(outcome).toEqual({ loaded: 3, finished: 3, failures: [] });
    expect(actions.map((a) => a.type)).toEqual([
      'SET_MODE',
      'CLEAR_ALL_FILES',
      'LOAD_FILE',
      'LOAD_FILE',
      'LOAD_FILE',
    ]);
    expect(editor.mode).toBe('multisample');
    expect(editor.multisampleFiles.map((f) => [f.name, f.rootNote])).toEqual([
      ['C3.wav', 48],
      ['F#3.wav', 54],
      ['C4.wav', 60],
    ]);
    const first = actions[2] as Extract<MultisampleAction, { type: 'LOAD_FILE' }>;
    expect(first.payload.metadata).toMatchObject({
      format: 'wav',
      sampleRate: 22050,
      bitDepth: 16,
      channels: 1,
      fileSize: 5,
      midiNote: 48,
      rootNote: 48,
      loopStart: -1,
      loopEnd: -1,
      hasLoopData: false,
      isFloat: false,
    });
    expect(editor.globalParams.release).toBe(15);
  });

  it('dispatches nothing when no note is finished', () => {
    const actions: MultisampleAction[] = [];
    expect(loadIntoEditor(session(sample(48, 'error')), 'C4', (a) => actions.push(a))).toEqual({
      loaded: 0,
      finished: 0,
      failures: [],
    });
    expect(actions).toEqual([]);
  });
});
