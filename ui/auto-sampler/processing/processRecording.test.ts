// Processing of a captured note: each step's rule shown on a small buffer, and the written file
// read back with the program's own WAV, "smpl" and metadata readers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  audioContextManager,
  parseWavFile,
  readSmplChunk,
  readTngeMetadata,
  bufferFromChannels,
} from '../../audio';
import { clearSessionLogForTests, getSessionLogEntries } from '../../core';
import {
  applyInputGain,
  buildSampleWav,
  findTrimZeroCrossing,
  normalizeBuffer,
  processRecording,
  toStereo,
  trimRecordingSilence,
  type ProcessingOptions,
} from './processRecording';
import { encodeRecordingPcm16 } from './recordingPcm16';

const mono = (values: number[] | Float32Array, rate = 44100) =>
  bufferFromChannels([Float32Array.from(values)], rate);
const logLines = () => getSessionLogEntries().map((e) => e.message);
const pcmOf = (wav: Uint8Array) => {
  const { dataStart, dataSize } = parseWavFile(wav)!;
  return new Int16Array(wav.slice(dataStart, dataStart + dataSize).buffer);
};

/** A tone of `frames` frames at 44,100 Hz with the given peak, with silence around it. */
function tone(frames: number, peak: number, lead = 1000, tail = 1000) {
  const data = new Float32Array(lead + frames + tail);
  for (let i = 0; i < frames; i++)
    data[lead + i] = peak * Math.sin((2 * Math.PI * 441 * i) / 44100);
  return data;
}

beforeEach(() => clearSessionLogForTests());
afterEach(() => vi.restoreAllMocks());

async function run(decoded: AudioBuffer, options: ProcessingOptions, note = 48) {
  vi.spyOn(audioContextManager, 'decodeAudioData').mockResolvedValue(decoded);
  return processRecording(new Blob([new Uint8Array(16)]), note, options);
}

describe('processRecording', () => {
  const off = { normalizeDB: null, silenceThresholdDB: null } as const;
  it.each([
    {
      name: 'a peak of 0.25 normalised to -6 dB is multiplied by about 2.005',
      input: () => mono(tone(4410, 0.25, 0, 0)),
      options: { ...off, normalizeDB: -6, sampleRate: 44100 },
      check: (b: AudioBuffer) => {
        const peak = Math.max(...b.getChannelData(0).map(Math.abs));
        expect(peak / 0.25).toBeCloseTo(2.005, 3);
      },
    },
    {
      name: 'nothing above -60 dBFS becomes one second of silence, 22,050 frames at 22,050 Hz',
      input: () => mono(new Float32Array(30000).fill(0.0005)),
      options: { normalizeDB: null, silenceThresholdDB: -60, sampleRate: 22050 },
      check: (b: AudioBuffer) => {
        expect(b.length).toBe(22050);
        expect(b.sampleRate).toBe(22050);
        expect(b.getChannelData(0).every((x) => x === 0)).toBe(true);
        expect(logLines().some((l) => l.includes('entire buffer is silent (length=30000'))).toBe(
          true,
        );
      },
    },
    {
      name: 'the start snaps forward to the first crossing: three frames after the loud frame',
      input: () => mono([0, 0, 0.5, 0.4, 0.3, -0.2, 0.6, -0.6, 0.5, 0, 0, 0]),
      options: { normalizeDB: null, silenceThresholdDB: -20, sampleRate: 44100 },
      // loud frames 2..8; forward from 2 the first sign change is at 5 (-0.2); backward from 8
      // the first is at 7 (-0.6): frames 5..7 are kept
      check: (b: AudioBuffer) =>
        expect(Array.from(b.getChannelData(0))).toEqual([
          Math.fround(-0.2),
          Math.fround(0.6),
          Math.fround(-0.6),
        ]),
    },
    {
      name: 'output 22,050 Hz halves the length, to the nearest frame; 11,025 Hz quarters it',
      input: () => mono(new Float32Array(44101).fill(0.1)),
      options: { ...off, sampleRate: 22050 },
      check: (b: AudioBuffer) => expect([b.length, b.sampleRate]).toEqual([22051, 22050]),
    },
    {
      name: '11,025 Hz',
      input: () => mono(new Float32Array(44100).fill(0.1)),
      options: { ...off, sampleRate: 11025 },
      check: (b: AudioBuffer) => expect(b.length).toBe(11025),
    },
    {
      name: 'output 44,100 Hz leaves the decoded samples as they are',
      input: () => mono([0.1, 0.2, 0.3]),
      options: { ...off, sampleRate: 44100 },
      check: (b: AudioBuffer) =>
        expect(Array.from(b.getChannelData(0))).toEqual([0.1, 0.2, 0.3].map(Math.fround)),
    },
    {
      name: 'stereo output from a mono recording has two identical channels',
      input: () => mono(tone(100, 0.5, 0, 0)),
      options: { ...off, sampleRate: 44100, channels: 2 },
      check: (b: AudioBuffer) => {
        expect(b.numberOfChannels).toBe(2);
        expect(b.getChannelData(1)).toEqual(b.getChannelData(0));
      },
    },
    {
      name: 'stereo to mono is the mean of the channels',
      input: () => bufferFromChannels([Float32Array.of(1, 0.5), Float32Array.of(0, -0.5)], 44100),
      options: { ...off, sampleRate: 44100, channels: 1 },
      check: (b: AudioBuffer) => expect(Array.from(b.getChannelData(0))).toEqual([0.5, 0]),
    },
  ])('$name', async ({ input, options, check }) => {
    const { audioBuffer } = await run(input(), options);
    check(audioBuffer);
  });

  it('input gain 2 with normalising off clips at full scale in the file, not in the buffer', async () => {
    const { audioBuffer, wavData } = await run(mono([0.75, -0.75, 0.25]), {
      ...off,
      inputGain: 2,
      sampleRate: 44100,
    });
    expect(Array.from(audioBuffer.getChannelData(0))).toEqual([1.5, -1.5, 0.5]);
    expect(Array.from(pcmOf(wavData))).toEqual([32767, -32768, 16383]);
  });

  it('writes note 48 as "sound.rootnote" and as the "smpl" unity note, with exactly the nine keys', async () => {
    const { wavData } = await run(mono(tone(2000, 0.5)), { sampleRate: 22050 }, 48);
    const header = parseWavFile(wavData)!;
    expect([header.sampleRate, header.channels, header.bitsPerSample]).toEqual([22050, 1, 16]);
    expect(readSmplChunk(wavData).midiNote).toBe(48);
    const meta = await readTngeMetadata(wavData);
    expect(Object.keys(meta!)).toEqual([
      'sound.playmode',
      'sound.rootnote',
      'sound.pitch',
      'sound.pan',
      'sound.amplitude',
      'envelope.attack',
      'envelope.release',
      'time.mode',
      'sample.mode',
    ]);
    expect(meta!['sound.rootnote']).toBe(48);
    expect(meta!['envelope.release']).toBe(15);
  });

  it('throws the decoder failure with its own text and logs it', async () => {
    vi.spyOn(audioContextManager, 'decodeAudioData').mockRejectedValue(new Error('bad header'));
    await expect(processRecording(new Blob(['xx']), 60, {})).rejects.toThrow(
      'Failed to decode audio blob: bad header',
    );
    expect(logLines()).toContain(
      '[AutoSampler] Blob to AudioBuffer conversion failed: blobSize=2, bad header',
    );
  });

  it('refuses a channel count other than 1 or 2', async () => {
    await expect(run(mono([0.1, 0.2]), { ...off, channels: 3 })).rejects.toThrow(
      'Unsupported output channel count: 3',
    );
  });
});

describe('a take that holds no sound', () => {
  const dbfs = (db: number) => Math.pow(10, db / 20);
  const normal = { normalizeDB: -6, silenceThresholdDB: -60, sampleRate: 22050 } as const;
  it.each([
    ['digital silence', () => mono(new Float32Array(44100)), normal, true],
    [
      'a tone at -86 dBFS (too quiet to normalise)',
      () => mono(tone(4410, dbfs(-86))),
      normal,
      true,
    ],
    [
      'one click above the threshold',
      () => mono(Float32Array.from({ length: 4410 }, (_, i) => (i === 900 ? 0.5 : 0))),
      normal,
      true,
    ],
    [
      'a tone at -86 dBFS with trimming and normalising off',
      () => mono(tone(4410, dbfs(-86))),
      { normalizeDB: null, silenceThresholdDB: null, sampleRate: 22050 },
      true,
    ],
    ['a tone at -20 dBFS', () => mono(tone(4410, dbfs(-20))), normal, false],
    ['a quiet tone at -70 dBFS, normalised up', () => mono(tone(4410, dbfs(-70))), normal, false],
    [
      'a tone at -50 dBFS with normalising off',
      () => mono(tone(4410, dbfs(-50))),
      { normalizeDB: null, silenceThresholdDB: -60, sampleRate: 22050 },
      false,
    ],
  ] as const)('%s is silent: %s', async (_name, input, options, silent) => {
    const result = await run(input(), options);
    expect(result.silent).toBe(silent);
    expect(logLines().some((l) => l.includes('Nothing recorded for note 48'))).toBe(silent);
  });
});

describe('processing steps', () => {
  it('encodes by cutting toward zero: 0.5 -> 16,383, -0.5 -> -16,384, limits at full scale', () => {
    const pcm = encodeRecordingPcm16(mono([0.5, -0.5, 1, -1, 2, -2, 0.99999]), 1);
    expect(Array.from(new Int16Array(pcm.buffer))).toEqual([
      16383, -16384, 32767, -32768, 32767, -32768, 32766,
    ]);
    // frames interleaved left, right
    const stereo = bufferFromChannels([Float32Array.of(0.5, 0), Float32Array.of(-0.5, 1)], 8000);
    expect(Array.from(new Int16Array(encodeRecordingPcm16(stereo, 2).buffer))).toEqual([
      16383, -16384, 0, 32767,
    ]);
  });

  it('leaves a near-silent buffer and a gain of 1 untouched (same object)', () => {
    const quiet = mono(new Float32Array(10).fill(0.00005));
    expect(normalizeBuffer(quiet)).toBe(quiet);
    expect(logLines()[0]).toContain('Normalisation skipped: peak=0.000050');
    expect(applyInputGain(quiet, 1)).toBe(quiet);
    expect(applyInputGain(quiet, NaN)).toBe(quiet);
  });

  it('keeps the cut at the loud frame when no crossing lies within 100 frames, and says so', () => {
    const data = new Float32Array(300).fill(0.5);
    expect(findTrimZeroCrossing(mono(data), 10, 'forward')).toBe(10);
    expect(logLines().at(-1)).toContain('position=10, direction=forward, searchWindow=100');
    // the buffer's edge ends the search at the starting point too
    expect(findTrimZeroCrossing(mono(data), 299, 'forward')).toBe(299);
  });

  it('cuts a sound shorter than half a cycle at its loud frames instead of failing', () => {
    // one loud positive bump: forward from 2 the crossing is at 4, backward from 3 it is at 1
    const b = trimRecordingSilence(mono([0, 0, 0.5, 0.6, 0, 0]), -20);
    expect(Array.from(b.getChannelData(0))).toEqual([0.5, 0.6].map(Math.fround));
  });

  it('never changes its input', () => {
    const input = mono([0.1, -0.2, 0.3]);
    normalizeBuffer(input, 0);
    applyInputGain(input, 3);
    toStereo(input);
    buildSampleWav(input, 60, { sampleRate: 22050 });
    expect(Array.from(input.getChannelData(0))).toEqual([0.1, -0.2, 0.3].map(Math.fround));
  });
});
