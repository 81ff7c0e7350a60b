// The in-page half of the conversion benchmark: generates a 128-zone SFZ, converts it
// to the EP-40 with the real offline resampler, and times the same archive's plain
// unzip and WAV parsing for comparison. Also times the SFZ text scan on hostile text.
import { unzipSync, zipSync } from 'fflate';
import {
  convertForImport,
  createOfflineResampler,
  parseSfzText,
  parseWavAsset,
} from '../../ui/packs-network';

const ZONES = 128;

const RATE = 48000;
const CHANNELS = 2;

/** One second of a 24-bit stereo tone with a little noise, as a WAV file. */
function zoneWav(index: number): Uint8Array {
  const frames = RATE;
  const dataSize = frames * CHANNELS * 3;
  const out = new Uint8Array(44 + dataSize);
  const view = new DataView(out.buffer);
  const text = (at: number, value: string) => {
    for (let i = 0; i < 4; i++) out[at + i] = value.charCodeAt(i);
  };
  text(0, 'RIFF');
  view.setUint32(4, out.length - 8, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, CHANNELS, true);
  view.setUint32(24, RATE, true);
  view.setUint32(28, RATE * CHANNELS * 3, true);
  view.setUint16(32, CHANNELS * 3, true);
  view.setUint16(34, 24, true);
  text(36, 'data');
  view.setUint32(40, dataSize, true);
  let seed = index + 1;
  const frequency = 110 * 2 ** (index / 24);
  let at = 44;
  for (let frame = 0; frame < frames; frame++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const noise = ((seed >>> 16) / 65536 - 0.5) * 0.01;
    for (let channel = 0; channel < CHANNELS; channel++) {
      const value = 0.5 * Math.sin((2 * Math.PI * frequency * frame) / RATE + channel) + noise;
      const sample = Math.round(value * 8388607);
      out[at++] = sample & 0xff;
      out[at++] = (sample >> 8) & 0xff;
      out[at++] = (sample >> 16) & 0xff;
    }
  }
  return out;
}

function makeArchive(zones: number): Uint8Array {
  const entries: Record<string, Uint8Array> = {};
  const regions: string[] = [];
  for (let i = 0; i < zones; i++) {
    const name = `zone ${String(i).padStart(3, '0')}.wav`;
    entries[name] = zoneWav(i);
    regions.push(`<region> sample=${name} key=${i}`);
  }
  entries['bench.sfz'] = new TextEncoder().encode(regions.join('\n'));
  return zipSync(entries, { level: 6 });
}

function hostileSfz(bytes: number): string {
  // Long values of blanks and unknown opcodes, stray "<" and "/" and headers: the
  // shapes that make a backtracking pattern rescan the text.
  const unit =
    '<region> sample=' +
    'a '.repeat(200) +
    'x=y '.repeat(50) +
    '<nota header / ' +
    'key'.repeat(20) +
    ' ';
  return unit.repeat(Math.ceil(bytes / unit.length)).slice(0, bytes);
}

function best(runs: number, work: () => void): number {
  let fastest = Infinity;
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    work();
    fastest = Math.min(fastest, performance.now() - start);
  }
  return fastest;
}

/**
 * The browser's offline rendering as the conversion uses it: a 1 kHz tone, one second at
 * 48 kHz, rendered at 46,875 Hz must keep the length rule and its pitch.
 */
async function checkResampler(): Promise<{ frames: number; crossings: number }> {
  const tone = Float32Array.from({ length: RATE }, (_, i) =>
    Math.sin((2 * Math.PI * 1000 * i) / RATE),
  );
  const out = await createOfflineResampler().resample(
    { channels: [tone], sampleRate: RATE, frameCount: RATE },
    46875,
  );
  let crossings = 0;
  const channel = out.channels[0];
  for (let i = 1; i < channel.length; i++) if (channel[i - 1] < 0 !== channel[i] < 0) crossings++;
  return { frames: out.frameCount, crossings };
}

export interface ConvertBenchResult {
  resamplerFrames: number;
  resamplerCrossings: number;
  archiveBytes: number;
  convertMs: number;
  baselineMs: number;
  zonesWritten: number;
  fidelity: string;
  outputBytes: number;
  sfz1MbMs: number;
  sfz2MbMs: number;
}

/** `zones`: a smaller archive (a smoke run); 128 zones by default. */
export async function runConvertBench(zones = ZONES): Promise<ConvertBenchResult> {
  const archive = makeArchive(zones);

  // Warm both paths once on a small slice of work, then time each.
  await convertForImport(archive);
  const startConvert = performance.now();
  const result = await convertForImport(archive);
  const convertMs = performance.now() - startConvert;
  if (result.kind !== 'converted') throw new Error(`conversion failed: ${JSON.stringify(result)}`);

  const baselineMs = best(2, () => {
    const files = unzipSync(archive);
    for (const [name, bytes] of Object.entries(files)) {
      if (name.endsWith('.wav') && !parseWavAsset(bytes).ok) throw new Error(`${name} unreadable`);
    }
  });

  const oneMb = hostileSfz(1 << 20);
  const twoMb = hostileSfz(2 << 20);
  best(1, () => parseSfzText(oneMb));
  const sfz1MbMs = best(3, () => parseSfzText(oneMb));
  const sfz2MbMs = best(3, () => parseSfzText(twoMb));

  const resampler = await checkResampler();
  const output = result.conversion.bytes;
  const view = new DataView(output.buffer, output.byteOffset, output.byteLength);
  return {
    resamplerFrames: resampler.frames,
    resamplerCrossings: resampler.crossings,
    archiveBytes: archive.length,
    convertMs,
    baselineMs,
    zonesWritten: (
      new TextDecoder().decode(output.subarray(0, 4096)).match(/"sample\.start"/g) ?? []
    ).length,
    fidelity: result.conversion.loss.fidelity,
    outputBytes: view.byteLength,
    sfz1MbMs,
    sfz2MbMs,
  };
}
