// The editor's saved session as the recovery offer names it, and a restore that reads every
// sample's audio before anything changes.
import { describe, expect, it } from 'vitest';
import { SessionRestoreError, type RecoverableSession } from '../../core';
import { audioParts } from './sessionAudio';
import { readEditorSession, summariseEditorSession } from './sessionRestore';
import type { EditorMode } from './types';

const file = (name: string, audioKey?: string) => ({
  name,
  isLoaded: true,
  rootNote: 60,
  note: 'C4',
  inPoint: 0,
  outPoint: 1,
  loopStart: -1,
  loopEnd: -1,
  duration: 1,
  file: null,
  audioBuffer: null,
  ...(audioKey ? { audioKey } : {}),
});

const session = (mode: EditorMode, files: unknown[]): RecoverableSession => ({
  metadata: {
    id: 'multisample-1',
    type: 'multisample',
    createdAt: 1,
    updatedAt: 1,
    lastAction: '',
    itemCount: files.length,
  },
  state: {
    mode,
    files,
    zones: [],
    settings: {
      presetName: 'Keys',
      outputSettings: {
        sampleRate: 44100,
        bitDepth: 16,
        channels: 1,
        normalize: false,
        normalizeLevel: 0,
        pitchShiftOctaves: 0,
      },
    },
  },
});

describe('the offer of a saved editor session', () => {
  it.each<[EditorMode, number, string, string, string]>([
    ['single', 1, 'Sample Editor (Oneshot)', '1 sample', 'Its markers'],
    ['loop', 1, 'Sample Editor (Loop)', '1 sample', 'Its markers'],
    ['multisample', 5, 'Sample Editor (Multisample)', '5 samples', 'Zone assignments'],
    ['kit', 1, 'Sample Editor (Drum Kit)', '1 kit sample', 'Pad assignments'],
  ])('names a %s session by its mode and count', (mode, n, kind, items, restores) => {
    const summary = summariseEditorSession(
      session(
        mode,
        Array.from({ length: n }, (_, i) => file(`s${i}.wav`)),
      ),
    );
    expect([summary.kind, summary.items]).toEqual([kind, items]);
    expect(summary.restores).toContain(restores);
  });
});

describe('restoring a saved editor session', () => {
  const audio = {
    numberOfChannels: 1,
    sampleRate: 44100,
    length: 8,
    channelData: [Float32Array.from({ length: 8 }, (_, i) => i / 8)],
  };
  const toBuffer = async () => ({ length: 8 }) as AudioBuffer;

  it('reads every sample before it answers', async () => {
    const restored = await readEditorSession(
      session('multisample', [file('a.wav', 'k1'), file('b.wav')]),
      { getAudio: async () => [...audioParts(audio)], toBuffer },
    );
    expect(restored.buffers.map((b) => [b.index, b.audioKey])).toEqual([[0, 'k1']]);
  });

  it.each<[string, () => Promise<unknown[] | null>, string]>([
    ['audio that is gone', async () => null, 'the audio of "b.wav" is no longer stored'],
    [
      'a piece cut short',
      async () => [...[...audioParts(audio)].slice(0, 1), new Float32Array(3)],
      `The saved Sample Editor session's audio of "b.wav" is damaged: entry [1] holds an object where a piece of 8 samples belongs.`,
    ],
  ])('names %s and restores nothing', async (_, getAudio, named) => {
    const reading = readEditorSession(
      session('multisample', [file('a.wav'), file('b.wav', 'k2')]),
      { getAudio, toBuffer },
    );
    await expect(reading).rejects.toBeInstanceOf(SessionRestoreError);
    await expect(reading).rejects.toThrow(named);
  });
});
