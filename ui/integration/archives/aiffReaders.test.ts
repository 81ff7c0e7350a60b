// One AIFF reader for every tool: an OP-1 drum kit at 46,875 Hz (an EP device's own rate) read
// by the audio input (editor, batch, device, packs), the sharing import's conversion and the
// editor's OP-1 kit import gives one layout and one rate in all of them, the ones soxi reads
// (the kit import used to snap 46,875 Hz to 48,000, playing the kit 2.4 % fast). A kit whose
// marker chunk runs past its end is refused by all of them alike.
import { describe, expect, it } from 'vitest';
import { decodeAudioInput, readAudioFacts } from '../../audio';
import { commData, markData } from '../../audio/testing/aiffBuilder';
import { readWithSox } from '../../audio/testing/audioFixtures';
import { op1DrumCodec, readAiff } from '../../packs-network';
import { importOp1DrumKit } from '../../sample-editor/loading/op1Import';

const text = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));
const be32 = (v: number) =>
  Uint8Array.of((v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff);
const join = (parts: Uint8Array[]) => Uint8Array.from(parts.flatMap((p) => [...p]));
const chunk = (id: string, data: Uint8Array) =>
  join([text(id), be32(data.length), data, new Uint8Array(data.length & 1)]);
const form = (chunks: Uint8Array[]) =>
  join([text('FORM'), be32(4 + chunks.reduce((n, c) => n + c.length, 0)), text('AIFF'), ...chunks]);

const FRAMES = 4000;

/** Stereo 16-bit, a kick and a snare marked on it, at `rate`; `cut` bytes lost off the end. */
function drumKit(rate: number, cut = 0): Uint8Array {
  const sound = new Uint8Array(8 + FRAMES * 4);
  const view = new DataView(sound.buffer);
  for (let i = 0; i < FRAMES * 2; i++) view.setInt16(8 + i * 2, ((i * 37) % 2000) - 1000, false);
  const markers = [
    { id: 1, position: 0, name: 'kick 0' },
    { id: 2, position: 1500, name: 'snare 1' },
  ];
  const file = form([
    chunk('COMM', commData({ channels: 2, frames: FRAMES, bitDepth: 16, sampleRate: rate })),
    chunk('SSND', sound),
    chunk('MARK', markData(markers)),
  ]);
  return file.subarray(0, file.length - cut);
}

describe('every tool reads an AIFF through the one reader', () => {
  it.each([46875, 46000, 44100])('a kit at %d Hz: one layout and rate everywhere', async (rate) => {
    const file = drumKit(rate);
    const sox = readWithSox(file, '.aif');
    expect([sox.rate, sox.channels, sox.frames, sox.bits]).toEqual([rate, 2, FRAMES, 16]);

    const facts = readAudioFacts(file, 'kit.aif');
    expect(facts).toMatchObject({ sampleRate: rate, channels: 2, frames: FRAMES, bitDepth: 16 });
    const decoded = await decodeAudioInput(file, 'kit.aif');
    expect([decoded.sampleRate, decoded.frames]).toEqual([rate, FRAMES]);

    const converted = readAiff(file);
    if (!converted.ok) throw new Error(converted.errors.join('; '));
    expect(converted.value.asset).toMatchObject({ sampleRate: rate, frameCount: FRAMES });
    expect(converted.value.markers.map((m) => m.position)).toEqual([0, 1500]);

    const kit = importOp1DrumKit(file, 'kit.aif');
    expect([kit.channels, kit.bitDepth, kit.sampleRate]).toEqual([2, 16, rate]);
    expect(kit.samples.map((s) => [s.keyIndex, s.startSample, s.endSample])).toEqual([
      [0, 0, 1500],
      [1, 1500, FRAMES],
    ]);
    // The same frames as the audio input's (whose scale is the platform decoder's).
    expect(kit.samples[1].audioBuffer.getChannelData(1)[0]).toBeCloseTo(
      decoded.channels[1][1500],
      4,
    );
  });

  it('a kit whose markers run past its end is refused by every reader alike', async () => {
    const file = drumKit(46875, 3);
    const reason = 'AIFF MARK chunk runs past the end of the file';
    expect(readAiff(file)).toEqual({ ok: false, errors: [reason] });
    expect(() => importOp1DrumKit(file, 'kit.aif')).toThrow(
      `Failed to parse OP-1 drum preset: ${reason}`,
    );
    expect(() => readAudioFacts(file, 'kit.aif')).toThrow(/could not be read/);
    expect(op1DrumCodec.sniff(file)).toBe(false);
  });
});
