// Saved sound files: real sample format in the header (read back by soxi), safe unique
// names, and a ZIP that unzip accepts with the expected entries.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { safeFileBaseName } from '../../core';
import { writeZip } from '../../core';
import { createWavFile, uniqueSoundFileNames } from './soundFiles';

const dir = mkdtempSync(join(tmpdir(), 'fm-sound-files-'));
const soxi = (file: string, flag: string) => execFileSync('soxi', [flag, file]).toString().trim();

describe('createWavFile', () => {
  it.each([
    ['s16', 2, 44100, '16', 'Signed Integer PCM'],
    ['s24', 1, 46875, '24', 'Signed Integer PCM'],
    ['float', 2, 48000, '32', 'Floating Point PCM'],
    [undefined, undefined, undefined, '16', 'Signed Integer PCM'],
  ])('declares format %s, %s channels at %s Hz', (format, channels, rate, bits, encoding) => {
    const frameBytes = ((channels ?? 1) * Number(bits)) / 8;
    const pcm = new Uint8Array(frameBytes * 100);
    const file = join(dir, `${format ?? 'none'}.wav`);
    writeFileSync(file, createWavFile(pcm, { format, channels, samplerate: rate }));
    expect(soxi(file, '-b')).toBe(bits);
    expect(soxi(file, '-c')).toBe(String(channels ?? 1));
    expect(soxi(file, '-r')).toBe(String(rate ?? 44100));
    expect(soxi(file, '-s')).toBe('100');
    expect(soxi(file, '-e')).toBe(encoding);
  });

  it('refuses a format a WAV header cannot describe', () => {
    expect(() => createWavFile(new Uint8Array(4), { format: 'u16' })).toThrow(
      'Sample format "u16" cannot be saved as a WAV file',
    );
  });
});

describe('file names', () => {
  it.each([
    ['../../etc/passwd', '_.._etc_passwd'],
    ['a/b\\c:d*e?"f<g>h|i', 'a_b_c_d_e__f_g_h_i'],
    ['  .hidden. ', 'hidden'],
    ['CON', 'CON_'],
    ['', 'sample_7'],
    ['...', 'sample_7'],
    ['tab\there', 'tab_here'],
    ['x'.repeat(150), 'x'.repeat(100)],
  ])('%j becomes %j', (name, base) => {
    expect(safeFileBaseName(name, 'sample_7')).toBe(base);
  });

  it('makes names unique within a batch, ignoring case', () => {
    expect(
      uniqueSoundFileNames([
        { name: 'Kick', slot: 1 },
        { name: 'kick', slot: 2 },
        { name: 'Kick', slot: 3 },
        { name: '', slot: 4 },
        { name: 'sample_4', slot: 5 },
      ]),
    ).toEqual(['Kick.wav', 'kick (2).wav', 'Kick (3).wav', 'sample_4.wav', 'sample_4 (2).wav']);
  });
});

describe('the sounds ZIP', () => {
  it('stores every entry uncompressed and readable by unzip', async () => {
    const names = uniqueSoundFileNames([
      { name: 'kick', slot: 1 },
      { name: 'kick', slot: 2 },
    ]);
    const pieces: Uint8Array[] = [];
    await writeZip(
      names.map((name, i) => ({ name, data: createWavFile(new Uint8Array(20).fill(i), null) })),
      async (piece) => void pieces.push(piece.slice()),
    );
    const file = join(dir, 'samples.zip');
    writeFileSync(file, Buffer.concat(pieces));
    expect(execFileSync('unzip', ['-t', file]).toString()).toContain('No errors detected');
    const listing = execFileSync('unzip', ['-Z', '-l', file]).toString();
    expect(listing).toMatch(/kick\.wav/);
    expect(listing).toMatch(/kick \(2\)\.wav/);
    expect(listing).toMatch(/stor/);
  });
});
