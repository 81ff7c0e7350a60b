import { describe, expect, it } from 'vitest';
import {
  type TngeRegionInput,
  buildPcm16Wav,
  buildTngeMetadata,
  buildTngeWav,
  createTNGERegions,
  bufferFromChannels,
} from '../../audio';
import { multisampleReducer } from '../state/reducer';
import { listOf, stateWith } from '../state/testFixtures';
import type { MultisampleAction, MultisampleState } from '../state/types';
import { decodePcmWav, pcm16 } from '../../audio/testing/wavDecoder';
import { loadFilesIntoEditor, nameWithoutExtension } from './loadFiles';

function tngeFile(roots: number[], playmode: string) {
  const inputs: TngeRegionInput[] = roots.map((root, i) => ({
    audioData: pcm16(Float32Array.from({ length: 441 }, () => 0.1 * (i + 1))),
    lokey: i === 0 ? 0 : roots[i - 1] + 1,
    hikey: i === roots.length - 1 ? 127 : root,
    rootnote: root,
  }));
  const { regions, concatenatedAudio } = createTNGERegions(inputs, 2, 441);
  const wav = buildTngeWav(
    concatenatedAudio,
    buildTngeMetadata(regions, { playmode }),
    1,
    44100,
    16,
  );
  return new File([wav as BlobPart], 'Set.wav');
}

async function load(start: MultisampleState, files: File[], decode = decodePcmWav) {
  let state = start;
  const notices: string[] = [];
  const outcome = await loadFilesIntoEditor(files, {
    state,
    dispatch: (action: MultisampleAction) => (state = multisampleReducer(state, action)),
    decode,
    notify: (title) => notices.push(title),
  });
  return { state, outcome, notices };
}

describe('loading files into the editor', () => {
  it('opens a one-shot TNGE set of five regions as a kit with its roots and name', async () => {
    const { state, outcome } = await load(stateWith('multisample'), [
      tngeFile([60, 61, 62, 63, 64], 'oneshot'),
    ]);
    expect(state.mode).toBe('kit');
    expect(state.multisampleFiles.map((f) => f.rootNote)).toEqual([60, 61, 62, 63, 64]);
    expect(state.presetName).toBe('Set');
    expect([...outcome.kinds]).toEqual(['tnge_multisample']);
  });

  it('opens a one-region key-mode TNGE file in pitched mode', async () => {
    const { state } = await load(stateWith('multisample'), [tngeFile([55], 'key')]);
    expect(state.mode).toBe('pitched');
    expect(state.pitchedFile?.rootNote).toBe(55);
  });

  it('takes the first 8 of twelve regions and says that the zones of the cut set were adjusted', async () => {
    const roots = [36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80];
    const { state, notices } = await load(stateWith('multisample'), [tngeFile(roots, 'key')]);
    expect(state.mode).toBe('multisample');
    expect(state.multisampleFiles).toHaveLength(8);
    expect(notices).toEqual(['Zone ranges adjusted']);
  });

  it('loads plain files and refuses more when the list is full', async () => {
    const plain = new File(
      [buildPcm16Wav(pcm16([0.1, 0.2, 0.3]), 44100, 1) as BlobPart],
      'Piano C4.wav',
    );
    const { state, outcome } = await load(stateWith('multisample'), [plain]);
    expect(state.multisampleFiles).toHaveLength(1);
    expect(outcome.plainLoaded).toBe(1);
    const full = listOf(
      'multisample',
      Array.from({ length: 24 }, (_, i) => 36 + i),
    );
    const refused = await load(full, [plain]);
    expect(refused.outcome.limitMessage).toBe('Maximum 24 samples allowed in multisample mode');
    expect(refused.state.multisampleFiles).toHaveLength(24);
  });

  const wav = (name: string, rate = 44100) =>
    new File([buildPcm16Wav(pcm16([0.1, 0.2, 0.3, 0.4]), rate, 1) as BlobPart], name);

  it.each([
    ['one file', ['song.wav'], 'song'],
    ['several files: the first', ['kick.aif', 'snare.wav'], 'kick'],
    ['dots inside the name', ['take 2.final.mp3'], 'take 2.final'],
  ])('names an unnamed document after %s', async (_, names, expected) => {
    const { state } = await load(
      stateWith('multisample'),
      names.map((n) => wav(n)),
    );
    expect(state.presetName).toBe(expected);
  });

  it('keeps a name the document already has', async () => {
    const named = stateWith('single', { type: 'SET_PRESET_NAME', payload: 'My Bass' });
    const { state } = await load(named, [wav('song.wav')]);
    expect(state.presetName).toBe('My Bass');
    expect(nameWithoutExtension('.wav')).toBe('');
  });

  it("keeps the file's own rate beside the rate the decoder played it at", async () => {
    // The audio context resamples to its own rate, as Chromium does with a 46,875 Hz file.
    const atContextRate = async (bytes: Uint8Array) => {
      const decoded = await decodePcmWav(bytes);
      return bufferFromChannels([decoded.getChannelData(0)], 44100);
    };
    const { state } = await load(stateWith('single'), [wav('odd.wav', 46875)], atContextRate);
    expect(state.singleFile).toMatchObject({ fileSampleRate: 46875, originalSampleRate: 44100 });
  });
});
