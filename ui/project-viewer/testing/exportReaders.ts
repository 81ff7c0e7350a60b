// The independent readers every check of a saved export goes through, whether the ZIP came
// from a Node test or from the desktop program's save dialog: Info-ZIP, Python's zipfile,
// soxi and sox for stems; Info-ZIP, gzip, xmllint and an lxml script for Live Sets.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const PYTHON = '/usr/bin/python3';
const LIVE_SET_CHECK = join(
  dirname(fileURLToPath(import.meta.url)),
  '../exports/live/fixtures/checkLiveSet.py',
);

/** −0.1 dBFS as `sox … stat` prints it: the most a protected export may peak at. */
export const PROTECTED_PEAK = 0.988553;

export interface WavReport {
  rate: number;
  channels: number;
  bits: number;
  seconds: number;
  frames: number;
  /** Largest sample magnitude from `fromSeconds` on, from `sox … -n stat`. */
  peak: number;
}

/** What soxi and sox make of one WAV file. */
export function readWav(path: string, fromSeconds = 0): WavReport {
  const info = execFileSync('soxi', [path]).toString();
  const field = (label: string, pattern: string) => {
    const match = new RegExp(`^${label}\\s*:\\s*${pattern}`, 'm').exec(info);
    if (!match) throw new Error(`soxi printed no ${label} for ${path}:\n${info}`);
    return Number(match[1]);
  };
  const rate = field('Sample Rate', '(\\d+)');
  const frames = field('Duration', '[\\d:.]+ = (\\d+) samples');
  // sox prints its statistics on stderr
  const trim = fromSeconds > 0 ? ` trim ${fromSeconds}` : '';
  const stat = execFileSync('sh', ['-c', `sox "${path}" -n${trim} stat 2>&1`]).toString();
  return {
    rate,
    channels: field('Channels', '(\\d+)'),
    bits: field('Precision', '(\\d+)-bit'),
    seconds: frames / rate,
    frames,
    // sox names the largest and the most negative sample; the peak is the larger magnitude
    peak: Math.max(
      ...['Maximum', 'Minimum'].map((side) =>
        Math.abs(Number(new RegExp(`${side} amplitude:\\s+([-\\d.]+)`).exec(stat)?.[1])),
      ),
    ),
  };
}

/** [name, method (0 stored, 8 deflated), size] of every entry, in archive order. */
export type ZipListing = [string, number, number][];

/** Tests the ZIP with Info-ZIP and extracts it into a fresh folder. */
function extractZip(file: string): string {
  execFileSync('unzip', ['-tq', file]);
  const dir = mkdtempSync(join(tmpdir(), 'export-read-'));
  execFileSync('unzip', ['-q', file, '-d', dir]);
  return dir;
}

/** A stems ZIP: its listing by Python's zipfile, and soxi/sox on any of its WAVs by name. */
export function readStemsZip(file: string): {
  listing: ZipListing;
  wav(name: string, fromSeconds?: number): WavReport;
} {
  const dir = extractZip(file);
  const listing = JSON.parse(
    execFileSync(PYTHON, [
      '-c',
      `import zipfile,json,sys
z=zipfile.ZipFile(sys.argv[1])
print(json.dumps([[i.filename,i.compress_type,i.file_size] for i in z.infolist()]))`,
      file,
    ]).toString(),
  ) as ZipListing;
  return { listing, wav: (name, fromSeconds) => readWav(join(dir, name), fromSeconds) };
}

/** What the lxml script reports on a Live Set (see `checkLiveSet.py`). */
export type LiveSetReport = Record<string, unknown>;

/**
 * A Live Set ZIP: Info-ZIP tests it, gzip tests and inflates the document, xmllint parses it
 * and the lxml script reads it with the sidecar; every bundled sample goes through soxi.
 */
export function readLiveSetZip(
  file: string,
  folderName: string,
): { report: LiveSetReport; samples: Record<string, WavReport> } {
  const dir = extractZip(file);
  const root = join(dir, folderName);
  const als = join(root, `${folderName}.als`);
  execFileSync('gzip', ['-t', als]);
  const xml = join(dir, 'document.xml');
  writeFileSync(xml, execFileSync('gzip', ['-dc', als]));
  execFileSync('xmllint', ['--noout', xml]);
  const report = JSON.parse(
    execFileSync(PYTHON, [LIVE_SET_CHECK, file, xml]).toString(),
  ) as LiveSetReport;
  const sampleDir = join(root, 'Samples/Imported');
  const samples = Object.fromEntries(
    (existsSync(sampleDir) ? readdirSync(sampleDir) : [])
      .filter((name) => name.endsWith('.wav'))
      .sort()
      .map((name) => [name, readWav(join(sampleDir, name))]),
  );
  return { report, samples };
}
