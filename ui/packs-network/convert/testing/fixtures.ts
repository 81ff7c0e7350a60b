// Test helpers: the Python-generated patch fixtures, the independent readers (Python
// TNGE reader, soxi) and a resampler that runs without Web Audio.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { withTempFile } from '../../../audio/testing/audioFixtures';
import type { AudioAsset, Patch, PatchRegion } from '../patchModel';
import type { ResampleEngine } from '../offlineResampler';

const HERE = dirname(fileURLToPath(import.meta.url));
const generated = new Map<string, string>();

/** Runs a fixture generator once per test file, into a fresh temporary folder. */
function generatedDir(script: string): string {
  let dir = generated.get(script);
  if (!dir) {
    const made = mkdtempSync(join(tmpdir(), 'tw-convert-'));
    execFileSync('python3', [join(HERE, script), made]);
    process.once('exit', () => rmSync(made, { recursive: true, force: true }));
    generated.set(script, made);
    dir = made;
  }
  return dir;
}

export function fixturePath(name: string): string {
  return join(generatedDir('make_fixtures.py'), name);
}

export function fixture(name: string): Uint8Array {
  return new Uint8Array(readFileSync(fixturePath(name)));
}

/** A file of `make_hostile_fixtures.py`: small, and asking a reader for too much. */
export function hostileFixture(name: string): Uint8Array {
  return new Uint8Array(readFileSync(join(generatedDir('make_hostile_fixtures.py'), name)));
}

export interface PythonTngeReport {
  chunks: string[];
  channels: number;
  rate: number;
  bits: number;
  frames: number;
  unity: number;
  keys: string[];
  record: Record<string, unknown>;
  zones: Record<string, number>[];
  guard: number;
  problems: string[];
}

/** What the independent Python reader makes of a TNGE multisample. */
export function readWithPythonTnge(bytes: Uint8Array): PythonTngeReport {
  return withTempFile(bytes, '.wav', (path) =>
    JSON.parse(execFileSync('python3', [join(HERE, 'read_tnge.py'), path], { encoding: 'utf8' })),
  );
}

export interface SoxiReport {
  channels: number;
  rate: number;
  frames: number;
  precision: number;
}

/** soxi's reading of a WAV or AIFF, or its error text when it refuses the file. */
export function soxi(bytes: Uint8Array, suffix = '.wav'): SoxiReport | string {
  return withTempFile(bytes, suffix, (path) => {
    try {
      const text = execFileSync('soxi', [path], { encoding: 'utf8', stdio: 'pipe' });
      const field = (pattern: RegExp) => Number(pattern.exec(text)?.[1]);
      return {
        channels: field(/Channels\s*:\s*(\d+)/),
        rate: field(/Sample Rate\s*:\s*(\d+)/),
        frames: field(/= (\d+) samples/),
        precision: field(/Precision\s*:\s*(\d+)-bit/),
      };
    } catch (error) {
      return String((error as { stderr?: string }).stderr ?? error);
    }
  });
}

/**
 * A resampler for Node: linear interpolation under the offline resampler's length
 * rule, recording each call so tests can see what was resampled.
 */
export function linearResampler(): ResampleEngine & { calls: [number, number][] } {
  const calls: [number, number][] = [];
  return {
    calls,
    async resample(asset: AudioAsset, rate: number) {
      if (asset.sampleRate === rate || asset.frameCount === 0) return asset;
      calls.push([asset.sampleRate, rate]);
      const length = Math.max(1, Math.ceil((asset.frameCount * rate) / asset.sampleRate));
      const step = asset.sampleRate / rate;
      const channels = asset.channels.map((channel) => {
        const out = new Float32Array(length);
        for (let i = 0; i < length; i++) {
          const at = i * step;
          const left = Math.min(asset.frameCount - 1, Math.floor(at));
          const right = Math.min(asset.frameCount - 1, left + 1);
          out[i] = channel[left] + (channel[right] - channel[left]) * (at - left);
        }
        return out;
      });
      return { channels, sampleRate: rate, frameCount: length };
    },
  };
}

/** A planar asset of `frames` frames per channel filled by `value(channel, frame)`. */
export function makeAsset(
  channels: number,
  frames: number,
  sampleRate: number,
  value: (channel: number, frame: number) => number = (c, f) => 0.25 + 0.1 * c + f * 1e-6,
): AudioAsset {
  return {
    channels: Array.from({ length: channels }, (_, c) =>
      Float32Array.from({ length: frames }, (__, f) => value(c, f)),
    ),
    sampleRate,
    frameCount: frames,
  };
}

/** A region playing its own asset. */
export function detachedRegion(
  slot: number,
  asset: AudioAsset,
  extra: Partial<PatchRegion> = {},
): PatchRegion {
  return { slot, source: { kind: 'detached', asset }, ...extra };
}

/** A patch of the given regions, read from nowhere in particular. */
export function patchOf(regions: PatchRegion[], kind: Patch['kind'] = 'multisample'): Patch {
  return { kind, regions, sourceFormat: 'sfz' };
}
