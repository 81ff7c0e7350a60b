import { describe, expect, it } from 'vitest';
import {
  extractWavPcm,
  parseWavFile,
  readSmplChunk,
  readTngeMetadata,
  bufferFromChannels,
} from '../../audio';
import { computeKitPadNotes } from '../state/scales';
import { loadAction, stateWith } from '../state/testFixtures';
import type { EditorMode, MultisampleAction, MultisampleState } from '../state/types';
import { decodePcmWav } from '../../audio/testing/wavDecoder';
import { importTngeMultisample } from '../loading/tngeImport';
import { exportSampleName, generateTngeFromState } from './generateTnge';
import { renderPlain } from './renderSegment';

const RATE = 44100;
/** A buffer whose frame i holds a value that tells the sample and the position apart. */
function marked(tag: number, frames: number) {
  return bufferFromChannels(
    [
      Float32Array.from(
        { length: frames },
        (_, i) => (tag * 0.1 + (i % 50) / 1000) * (i % 2 ? 1 : -1),
      ),
    ],
    RATE,
  );
}

function documentOf(
  mode: EditorMode,
  samples: { root: number; frames: number; name?: string }[],
  ...extra: MultisampleAction[]
) {
  return stateWith(
    mode,
    ...samples.map((s, i) =>
      loadAction(s.name ?? `s${i}.wav`, {
        root: s.root,
        seconds: s.frames / RATE,
        audioBuffer: marked(i + 1, s.frames),
      }),
    ),
    { type: 'SET_SAMPLE_RATE', payload: RATE },
    { type: 'SET_BIT_DEPTH', payload: 16 },
    { type: 'SET_CHANNELS', payload: 1 },
    ...extra,
  );
}

const noDither = () => 0.5;
const generate = (state: MultisampleState) =>
  generateTngeFromState({
    state,
    kitPadNotes: computeKitPadNotes(state.kitScaleRoot, state.kitScaleType, state.kitRootPad),
    render: renderPlain,
    random: noDither,
  });

describe('export renderer', () => {
  it('writes a multisample whose zones, roots and audio read back unchanged', async () => {
    const state = documentOf('multisample', [
      { root: 60, frames: 2000 },
      { root: 48, frames: 1000 },
    ]);
    const { wavData, metadata } = await generate(state);
    expect(metadata).toEqual({ channels: 1, sampleRate: RATE, format: 's16', bitDepth: 16 });
    const header = parseWavFile(wavData)!;
    expect([header.channels, header.sampleRate, header.bitsPerSample]).toEqual([1, RATE, 16]);
    const tnge = await readTngeMetadata(wavData);
    expect(tnge?.['sample.mode']).toBe('multi');
    expect(
      tnge?.regions?.map((r) => [r['sound.rootnote'], r['sample.lokey'], r['sample.hikey']]),
    ).toEqual([
      [48, 0, 50],
      [60, 51, 127],
    ]);
    // Zones in root order with a 20 ms guard before the second.
    expect(tnge?.regions?.map((r) => [r['sample.start'], r['sample.end']])).toEqual([
      [0, 1000],
      [1000, 1000 + 882 + 2000],
    ]);
    const back = await importTngeMultisample(wavData, 'back.wav', decodePcmWav);
    const original = state.multisampleFiles
      .find((f) => f.rootNote === 60)!
      .audioBuffer!.getChannelData(0);
    const read = back.regions[1].audioBuffer.getChannelData(0);
    expect(read.length).toBe(2000);
    let worst = 0;
    for (let i = 0; i < read.length; i++) worst = Math.max(worst, Math.abs(read[i] - original[i]));
    expect(worst).toBeLessThan(2 / 32768);
  });

  it('normalises all zones with one gain, so the loudest lands on the level and the balance stays', async () => {
    const state = documentOf(
      'multisample',
      [
        { root: 48, frames: 1000 },
        { root: 60, frames: 1000 },
      ],
      { type: 'SET_NORMALIZE', payload: true },
      { type: 'SET_NORMALIZE_LEVEL', payload: -6 },
    );
    const back = await importTngeMultisample(
      (await generate(state)).wavData,
      'n.wav',
      decodePcmWav,
    );
    const peaks = back.regions.map((r) =>
      r.audioBuffer.getChannelData(0).reduce((m, x) => Math.max(m, Math.abs(x)), 0),
    );
    const sourcePeaks = [48, 60].map((root) =>
      state.multisampleFiles
        .find((f) => f.rootNote === root)!
        .audioBuffer!.getChannelData(0)
        .reduce((m, x) => Math.max(m, Math.abs(x)), 0),
    );
    expect(peaks[1]).toBeCloseTo(10 ** (-6 / 20), 3);
    expect(peaks[0] / peaks[1]).toBeCloseTo(sourcePeaks[0] / sourcePeaks[1], 3);
  });

  it('writes 24 bits at twice the rate with 2x Speed, guards sized by the written rate', async () => {
    const state = documentOf(
      'multisample',
      [
        { root: 48, frames: 4410 },
        { root: 60, frames: 4410 },
      ],
      { type: 'SET_SAMPLE_RATE', payload: 22050 },
      { type: 'SET_BIT_DEPTH', payload: 24 },
      { type: 'SET_PITCH_SHIFT_OCTAVES', payload: 1 },
    );
    const { wavData, metadata } = await generate(state);
    expect(metadata).toEqual({ channels: 1, sampleRate: 44100, format: 's24', bitDepth: 24 });
    const header = parseWavFile(wavData)!;
    expect([header.sampleRate, header.bitsPerSample]).toEqual([44100, 24]);
    const regions = (await readTngeMetadata(wavData))!.regions!;
    // 0.1 s at 22.05 kHz is 2205 frames; the guard is 20 ms of the written 44.1 kHz.
    expect(regions[1]['sample.start'] - regions[0]['sample.end']).toBe(0);
    expect(regions[1]['sample.end'] - regions[1]['sample.start']).toBe(882 + 2205);
    expect(extractWavPcm(wavData, header)!.length).toBe((2205 * 2 + 882) * 3);
  });

  it('writes kit zones from one above the previous root to each root', async () => {
    const state = documentOf('kit', [
      { root: 62, frames: 100 },
      { root: 60, frames: 100 },
      { root: 61, frames: 100 },
    ]);
    const regions = (await readTngeMetadata((await generate(state)).wavData))!.regions!;
    expect(regions.map((r) => [r['sample.lokey'], r['sample.hikey']])).toEqual([
      [0, 60],
      [61, 61],
      [62, 127],
    ]);
    expect(regions.every((r) => r['sound.loopstart'] === -1)).toBe(true);
  });

  it.each(['multisample', 'kit'] as const)(
    'refuses a %s whose samples share a root, naming them',
    async (mode) => {
      const state = documentOf(mode, [
        { root: 60, frames: 100, name: 'a.wav' },
        { root: 64, frames: 100, name: 'b.wav' },
        { root: 60, frames: 100, name: 'c.wav' },
      ]);
      // The reducer may move a duplicate on load; put both on 60 as a user could.
      const files = state.multisampleFiles.map((f, i) => (i === 2 ? { ...f, rootNote: 60 } : f));
      const duplicated = { ...state, multisampleFiles: files };
      const names = files
        .filter((f) => f.rootNote === 60)
        .map((f) => f.name)
        .join(', ');
      if (mode === 'multisample') {
        const tight = {
          ...duplicated,
          multisampleFiles: files.map((f) => ({ ...f, rootNote: 60 })),
        };
        await expect(generate(tight)).rejects.toThrow(
          `Cannot export: samples share the same root note (${files.map((f) => f.name).join(', ')}). Give each sample its own root note, or unassign the duplicates.`,
        );
      } else {
        await expect(generate(duplicated)).rejects.toThrow(`(${names})`);
      }
    },
  );

  it('gives a rootless multisample sample the first free C', async () => {
    const state = documentOf('multisample', [
      { root: 36, frames: 100 },
      { root: 60, frames: 100 },
    ]);
    const rootless = {
      ...state,
      multisampleFiles: state.multisampleFiles.map((f, i) =>
        i === 1 ? { ...f, rootNote: -1 } : f,
      ),
    };
    const regions = (await readTngeMetadata((await generate(rootless)).wavData))!.regions!;
    expect(regions.map((r) => r['sound.rootnote'])).toEqual([24, 36]);
  });

  it('keeps a single sample loop in the metadata and writes the root into the sampler chunk', async () => {
    const state = documentOf('single', [{ root: 60, frames: 44100 }]);
    const file = state.singleFile!;
    const looped = {
      ...state,
      singleFile: { ...file, inPoint: 0.1, loopStart: 0.25, loopEnd: 0.75 },
    };
    const { wavData } = await generate(looped);
    const tnge = await readTngeMetadata(wavData);
    expect(tnge).toMatchObject({
      'sample.mode': 'single',
      'sound.loopstart': 6615,
      'sound.loopend': 28665,
    });
    expect(tnge?.regions).toBeUndefined();
    expect(readSmplChunk(wavData).midiNote).toBe(state.globalParams.rootNote);
    const header = parseWavFile(wavData)!;
    expect(header.dataSize / 2).toBe(Math.ceil(0.9 * RATE));
  });

  it('refuses an empty document and names files safely', async () => {
    await expect(generate(stateWith('multisample'))).rejects.toThrow('No samples to export');
    expect(exportSampleName('Bass/Lead*1')).toBe('Bass_Lead_1');
    expect(exportSampleName('  Pad é-2_x ')).toBe('Pad é-2_x');
  });
});
