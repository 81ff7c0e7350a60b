// The editor's loader over the generated table of audio files: what it takes, at which rate,
// length, channels and root, what it leaves out and why, and what its export makes of them.
import { describe, expect, it, vi } from 'vitest';
import { decodeAudioInput, decodedToBuffer, resampledLength } from '../../audio';
import {
  audioFixtureFile,
  audioFixtures,
  readWavMeta,
  readWithSox,
} from '../../audio/testing/audioFixtures';
import { computeKitPadNotes } from '../state/scales';
import { multisampleReducer } from '../state/reducer';
import { stateWith } from '../state/testFixtures';
import type { EditorMode, MultisampleAction, MultisampleState } from '../state/types';
import { generateTngeFromState } from '../export/generateTnge';
import { renderPlain } from '../export/renderSegment';
import { loadFilesIntoEditor } from './loadFiles';

// Node has no page decoder: WAVs at 44.1 kHz (which the page decodes itself) are read by the
// audio input at their own rate, as the page's decoder reads them.
const pageDecode = async (bytes: Uint8Array) => decodedToBuffer(await decodeAudioInput(bytes, 'x'));

async function load(mode: EditorMode, files: File[], ...before: MultisampleAction[]) {
  let state = stateWith(mode, ...before);
  const outcome = await loadFilesIntoEditor(files, {
    state,
    dispatch: (action) => (state = multisampleReducer(state, action)),
    decode: pageDecode,
  });
  return { state, outcome };
}

const exported = (state: MultisampleState, ...settings: MultisampleAction[]) =>
  generateTngeFromState({
    state: settings.reduce(multisampleReducer, state),
    kitPadNotes: computeKitPadNotes(state.kitScaleRoot, state.kitScaleType, state.kitRootPad),
    render: renderPlain,
    random: () => 0.5,
  });

const fixtures = audioFixtures();
const readHere = fixtures.filter((f) => f.container === 'wav' || f.container === 'aiff');

describe('the editor takes every WAV and AIFF of the table', () => {
  it.each(readHere.map((f) => [f.file, f] as const))('%s', async (name, f) => {
    const { state, outcome } = await load('multisample', [audioFixtureFile(name)]);
    expect(outcome.leftOut).toEqual([]);
    // a device file of one sound opens in the mode its record names
    const sample = state.multisampleFiles[0] ?? state.pitchedFile!;
    expect(sample.audioBuffer?.sampleRate).toBe(44100);
    expect(sample.audioBuffer?.length).toBe(resampledLength(f.frames!, f.rate!, 44100));
    expect(sample.audioBuffer?.numberOfChannels).toBe(Math.min(2, f.channels!));
    expect(sample.fileSampleRate).toBe(f.rate);
    if (f.root != null) expect(sample.rootNote).toBe(f.root);
  });

  it('leaves out what it cannot read, names each file with its reason, and loads the rest', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const refused = fixtures.filter((f) => f.refused);
    const { state, outcome } = await load('multisample', [
      ...refused.map((f) => audioFixtureFile(f.file)),
      audioFixtureFile('wav-s16-stereo-44k.wav'),
    ]);
    expect(state.multisampleFiles).toHaveLength(1);
    expect(outcome.leftOut.map((l) => l.filename)).toEqual(refused.map((f) => f.file));
    outcome.leftOut.forEach((l, i) => expect(l.reason.startsWith(refused[i].refused!)).toBe(true));
    vi.restoreAllMocks();
  });
});

describe('root notes of the modes that play one sample', () => {
  const modes: EditorMode[] = ['pitched', 'single', 'loop'];
  it.each(
    modes.flatMap((mode) => [
      [mode, 'wav-smpl-root48-stereo.wav', 48],
      [mode, 'wav-tnge-root50-mono.wav', 50],
    ]),
  )('in %s, %s plays and saves at its own root %d', async (mode, name, root) => {
    const { state } = await load(mode as EditorMode, [audioFixtureFile(name)]);
    expect(state.globalParams.rootNote).toBe(root);
    const { wavData } = await exported(state);
    const meta = readWavMeta(wavData);
    expect([meta.unity, meta.record?.['sound.rootnote']]).toEqual([root, root]);
  });

  it.each(['single', 'loop'] as const)(
    'in %s, a sample without a root after one with a root saves at C4 again',
    async (mode) => {
      const { state } = await load(mode, [
        audioFixtureFile('wav-smpl-root48-stereo.wav'),
        audioFixtureFile('wav-s16-stereo-44k.wav'),
      ]);
      const meta = readWavMeta((await exported(state)).wavData);
      expect([meta.unity, meta.record?.['sound.rootnote']]).toEqual([60, 60]);
    },
  );
});

describe('exports keep the length and the level of the source', () => {
  it.each([
    [44100, 88200],
    [46875, 93750],
    [22050, 44100],
  ])('a 2.000 s file at 48 kHz exported at %d Hz has %d frames', async (rate, frames) => {
    const { state } = await load('single', [audioFixtureFile('wav-s16-2s-48k.wav')]);
    expect(state.singleFile?.audioBuffer?.length).toBe(88200);
    const { wavData } = await exported(state, { type: 'SET_SAMPLE_RATE', payload: rate });
    const sox = readWithSox(wavData);
    expect([sox.rate, sox.frames]).toEqual([rate, frames]);
  });

  it('a 5.1 WAV at -6 dB per channel exported as mono stays at -6 dB (nothing clips)', async () => {
    const { state } = await load('single', [audioFixtureFile('wav-s16-6ch-48k.wav')]);
    const { wavData } = await exported(
      state,
      { type: 'SET_CHANNELS', payload: 1 },
      { type: 'SET_SAMPLE_RATE', payload: 44100 },
      { type: 'SET_BIT_DEPTH', payload: 16 },
    );
    const sox = readWithSox(wavData);
    expect(sox.channels).toBe(1);
    expect(sox.peakDb).toBeLessThan(-5.8);
    expect(sox.peakDb).toBeGreaterThan(-6.3);
  });
});
