// Test support: the table of audio files made by tools/audio-fixtures (sox and ffmpeg), made
// once per test file into a temporary folder, and the independent readers the tests compare
// with (soxi, sox's stats, a Python reader of a WAV's metadata chunks).
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const TOOLS = resolve(dirname(fileURLToPath(import.meta.url)), '../../../tools/audio-fixtures');

/** A file the table holds: what it was made as, or the start of its refusal text. */
export interface AudioFixture {
  file: string;
  container?: string;
  rate?: number;
  bits?: number | null;
  channels?: number;
  frames?: number | null;
  root?: number | null;
  refused?: string;
}

let folder: string | null = null;

/** The folder of generated files (made on first use, removed when the test process ends). */
export function audioFixtureDir(): string {
  if (folder) return folder;
  const made = mkdtempSync(join(tmpdir(), 'tw-audio-fixtures-'));
  execFileSync(join(TOOLS, 'make-audio-fixtures.sh'), [made], { stdio: 'pipe' });
  process.once('exit', () => rmSync(made, { recursive: true, force: true }));
  folder = made;
  return made;
}

export function audioFixtures(): AudioFixture[] {
  const manifest = JSON.parse(readFileSync(join(audioFixtureDir(), 'manifest.json'), 'utf8'));
  return manifest.files as AudioFixture[];
}

export function audioFixtureBytes(name: string): Uint8Array {
  return new Uint8Array(readFileSync(join(audioFixtureDir(), name)));
}

/** A File of a fixture, typed as a browser would type it (by extension). */
export function audioFixtureFile(name: string): File {
  return new File([audioFixtureBytes(name).slice().buffer as ArrayBuffer], name);
}

/** Runs `read` on the bytes written to a temporary file (removed afterwards). */
export function withTempFile<T>(bytes: Uint8Array, suffix: string, read: (path: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), 'tw-audio-read-'));
  try {
    const path = join(dir, `file${suffix}`);
    writeFileSync(path, bytes);
    return read(path);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export interface SoxReading {
  channels: number;
  rate: number;
  frames: number;
  bits: number;
  /** Peak level over all channels, in dBFS (sox's "Pk lev dB"). */
  peakDb: number;
}

/** soxi's layout and sox's peak level of a file. */
export function readWithSox(bytes: Uint8Array, suffix = '.wav'): SoxReading {
  return withTempFile(bytes, suffix, (path) => {
    const soxi = (flag: string) => Number(execFileSync('soxi', [flag, path], { encoding: 'utf8' }));
    // sox writes its statistics to the error stream
    const stats = spawnSync('sox', [path, '-n', 'stats'], { encoding: 'utf8' }).stderr;
    const level = /Pk lev dB\s+(-?[\d.]+|-inf)/.exec(stats)?.[1] ?? '-inf';
    return {
      channels: soxi('-c'),
      rate: soxi('-r'),
      frames: soxi('-s'),
      bits: soxi('-b'),
      peakDb: level === '-inf' ? -Infinity : Number(level),
    };
  });
}

export interface WavMetaReading {
  chunks: string[];
  code: number;
  channels: number;
  rate: number;
  bits: number;
  frames: number;
  unity: number | null;
  record: Record<string, unknown> | null;
}

/** The Python reader's view of a WAV: its layout, "smpl" unity note and device record. */
export function readWavMeta(bytes: Uint8Array): WavMetaReading {
  return withTempFile(bytes, '.wav', (path) =>
    JSON.parse(
      execFileSync('python3', [join(TOOLS, 'read_wav_meta.py'), path], { encoding: 'utf8' }),
    ),
  );
}

/**
 * A silent 8 kHz mono 8 kbit/s MP3 of `minutes` minutes with no Xing or Info header, so nothing
 * in it states its length (about 60 KB a minute): one minute encoded by ffmpeg, looped without
 * re-encoding. Made once per test process.
 */
export function headerlessMp3(minutes: number): Uint8Array {
  const dir = audioFixtureDir();
  const minute = join(dir, 'silent-minute.mp3');
  const out = join(dir, `silent-${minutes}min.mp3`);
  const ff = (...args: string[]) =>
    execFileSync('ffmpeg', ['-hide_banner', '-nostdin', '-v', 'error', '-y', ...args]);
  if (!existsSync(minute))
    ff(
      ...['-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono', '-t', '60'],
      ...['-c:a', 'libmp3lame', '-b:a', '8k', '-write_xing', '0', minute],
    );
  if (!existsSync(out))
    ff(
      ...['-stream_loop', String(minutes - 1), '-i', minute],
      ...['-c', 'copy', '-write_xing', '0', out],
    );
  return new Uint8Array(readFileSync(out));
}
