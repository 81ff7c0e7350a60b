// The editor's sample is offered as a source only when there is exactly one, by its own
// file when it has one, else rendered to a 16-bit WAV named after the sample.
import { describe, expect, it } from 'vitest';
import { parseWavFile } from '../audio';
import { editorSampleSource } from './editorSource';

const buffer = (frames: number[]) =>
  ({
    numberOfChannels: 1,
    length: frames.length,
    sampleRate: 22050,
    duration: frames.length / 22050,
    getChannelData: () => Float32Array.from(frames),
  }) as unknown as AudioBuffer;

describe('the current editor sample as a splitter source', () => {
  it('is not offered for none or several samples, or a sample without audio', () => {
    const one = { name: 'a', audioBuffer: buffer([0]) };
    expect(editorSampleSource([])).toBeNull();
    expect(editorSampleSource([one, { ...one, name: 'b' }])).toBeNull();
    expect(editorSampleSource([{ name: 'empty' }])).toBeNull();
  });

  it('hands over the loaded file unchanged', async () => {
    const file = new File([new Uint8Array([1, 2, 3])], 'song.mp3');
    const source = editorSampleSource([{ name: 'song', file, audioBuffer: buffer([0]) }])!;
    expect(source.name).toBe('song.mp3');
    expect(await source.bytes()).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('renders a recorded sample without a file to a 16-bit WAV', async () => {
    const source = editorSampleSource([{ name: 'Take 1', audioBuffer: buffer([0, 0.5, -1]) }])!;
    expect(source.name).toBe('Take 1.wav');
    const wav = parseWavFile(await source.bytes())!;
    expect([wav.sampleRate, wav.channels, wav.bitsPerSample, wav.dataSize]).toEqual([
      22050, 1, 16, 6,
    ]);
  });
});
