import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import { addSamplePack } from './packStore';
import { buildPackZip, exportPackZip, sanitisePackFileName } from './SamplePackZip';
import type { PackSample, SamplePack } from './packTypes';
import { freshLibraryDatabase, makeWav, packSample, useDesktopPacks } from '../testing/packHarness';

const CHECKER = join(__dirname, '..', 'testing', 'check_pack_zip.py');
// 2026-03-04 05:06:08 UTC: an even second, so the two-second DOS time keeps it exactly.
const EXPORTED_AT = Date.UTC(2026, 2, 4, 5, 6, 8);

function sample(name: string, extra: Partial<PackSample> = {}): PackSample {
  return { ...packSample(name), id: crypto.randomUUID(), ...extra } as PackSample;
}

function pack(samples: PackSample[], extra: Partial<SamplePack> = {}): SamplePack {
  return { id: 'p', name: 'Kit', createdAt: 1234, modifiedAt: 1234, samples, ...extra };
}

function writeTemp(bytes: Uint8Array): string {
  const path = join(mkdtempSync(join(tmpdir(), 'pack-zip-')), 'pack.zip');
  writeFileSync(path, bytes);
  return path;
}

describe('sanitisePackFileName', () => {
  it.each([
    ['My Pack!', 'sample-pack', 'My Pack_'],
    ['', 'sample-pack', 'sample-pack'],
    ['   ', 'sample-pack', 'sample-pack'],
    [undefined, 'sample_4', 'sample_4'],
    ['é', 'sample-pack', '_'],
    ['Bass.WAV', 'x', 'Bass'],
    ['loop.wav.wav', 'x', 'loop_wav'],
    ['Snare #1', 'x', 'Snare _1'],
    ['  a \t  b  ', 'x', 'a _ b'],
    ['../../etc/passwd', 'x', '______etc_passwd'],
  ])('%j gives %j', (name, fallback, expected) => {
    expect(sanitisePackFileName(name, fallback)).toBe(expected);
  });
});

describe('the pack ZIP read by independent tools', () => {
  const samples = [
    sample('Kick', { rootNote: 36, sourceLabel: 'slot 3' }),
    sample('kick', {
      audioData: makeWav(40, 48000, 24, 2, 7),
      sampleRate: 48000,
      bitDepth: 24,
      channels: 2,
    }),
    sample(''),
    sample('Bass.WAV', { sourceLabel: '' }),
    sample('Snare #1'),
  ];
  const built = buildPackZip(
    pack(samples, { name: 'My Pack!', description: 'Drums', tags: ['808'] }),
    EXPORTED_AT,
    'https://example.invalid/product',
  );
  const path = writeTemp(built.bytes);
  const read = JSON.parse(execFileSync('python3', [CHECKER, path], { encoding: 'utf8' }));

  it('passes unzip -t and zipinfo lists every entry stored', () => {
    expect(execFileSync('unzip', ['-t', path], { encoding: 'utf8' })).toContain(
      'No errors detected',
    );
    const listing = execFileSync('zipinfo', ['-l', path], { encoding: 'utf8' })
      .split('\n')
      .filter((line) => /^[-d]/.test(line));
    expect(listing).toHaveLength(8);
    expect(listing.every((line) => /\bstor\b/.test(line))).toBe(true);
  });

  it('holds the folder, the de-duplicated samples, the manifest and the README in order', () => {
    expect(built.filename).toBe('My Pack_.zip');
    expect(read.names).toEqual([
      'samples/',
      'samples/Kick.wav',
      'samples/kick_2.wav',
      'samples/sample_3.wav',
      'samples/Bass.wav',
      'samples/Snare _1.wav',
      'manifest.json',
      'README.txt',
    ]);
    expect(read.testzip).toBeNull();
    expect(read.methods).toEqual([0]);
    expect(read.times).toEqual(['[2026, 3, 4, 5, 6, 8]']);
    const hex = (b: Uint8Array) => Buffer.from(b).toString('hex');
    expect(read.samples['samples/kick_2.wav']).toBe(hex(samples[1].audioData));
    expect(read.samples['samples/Snare _1.wav']).toBe(hex(samples[4].audioData));
  });

  it('writes the manifest keys in order, leaving out absent optional keys', () => {
    expect(read.manifestKeys).toEqual([
      'formatVersion',
      'name',
      'description',
      'tags',
      'createdAt',
      'exportedAt',
      'sampleCount',
      'samples',
    ]);
    expect(read.manifest).toMatchObject({
      formatVersion: 1,
      name: 'My Pack!',
      tags: ['808'],
      createdAt: 1234,
      exportedAt: EXPORTED_AT,
      sampleCount: 5,
    });
    expect(read.manifest.samples[0]).toEqual({
      file: 'samples/Kick.wav',
      name: 'Kick',
      sampleRate: 44100,
      bitDepth: 16,
      channels: 1,
      rootNote: 36,
      sourceLabel: 'slot 3',
    });
    expect(read.manifest.samples[3]).toEqual({
      file: 'samples/Bass.wav',
      name: 'Bass.WAV',
      sampleRate: 44100,
      bitDepth: 16,
      channels: 1,
    });
    expect(read.readme).toBe(
      'My Pack!\nDrums\n5 samples.\n\n' +
        'Made with Tamblewick, the sample tool for Teenage Engineering EP devices.\n' +
        'To import this pack: open Tamblewick, go to Sample Packs and drop this zip in.\n' +
        'Free download for Mac, Windows, Linux, Android and iOS: https://example.invalid/product',
    );
  });

  it('gives a one-sample pack without description or tags the short README and []', () => {
    const one = buildPackZip(pack([sample('a')], { name: '' }), EXPORTED_AT, 'https://x.invalid');
    const got = JSON.parse(
      execFileSync('python3', [CHECKER, writeTemp(one.bytes)], { encoding: 'utf8' }),
    );
    expect(one.filename).toBe('sample-pack.zip');
    expect(got.readme.split('\n').slice(0, 3)).toEqual(['', '1 sample.', '']);
    expect(got.readme.endsWith('\n')).toBe(false);
    expect(got.manifest.tags).toEqual([]);
    expect(got.manifestKeys).not.toContain('description');
    expect(got.manifest.samples[0]).not.toHaveProperty('rootNote');
  });

  it('leaves out the folder entry of an empty pack', () => {
    const empty = buildPackZip(pack([], { name: 'é' }), EXPORTED_AT, '');
    const got = JSON.parse(
      execFileSync('python3', [CHECKER, writeTemp(empty.bytes)], { encoding: 'utf8' }),
    );
    expect(empty.filename).toBe('_.zip');
    expect(got.names).toEqual(['manifest.json', 'README.txt']);
    expect(got.readme.split('\n')[1]).toBe('0 samples.');
  });
});

describe('exportPackZip in the desktop program', () => {
  let desktop: FakeDesktop;
  beforeEach(async () => {
    await freshLibraryDatabase();
    desktop = useDesktopPacks();
  });
  afterEach(() => desktop.uninstall());

  it('saves the stored pack through the save dialog with the "Zip Archive" filter', async () => {
    const added = await addSamplePack({ name: 'Kit', samples: [packSample('a')] });
    let asked: unknown = null;
    desktop.host.handle('plugin:dialog|save', (args) => {
      asked = args;
      return '/home/u/Kit.zip';
    });
    const result = await exportPackZip(added.id);
    expect(result).toEqual({ outcome: 'saved', filename: 'Kit.zip', sampleCount: 1 });
    expect(asked).toMatchObject({
      defaultPath: 'Kit.zip',
      filters: [{ name: 'Zip Archive', extensions: ['zip'] }],
    });
    const saved = desktop.files.get('/home/u/Kit.zip')!;
    const got = JSON.parse(
      execFileSync('python3', [CHECKER, writeTemp(saved)], { encoding: 'utf8' }),
    );
    expect(got.samples['samples/a.wav']).toBe(
      Buffer.from(added.samples[0].audioData).toString('hex'),
    );
    expect(await exportPackZip('missing')).toBeNull();
  });

  it('names the file as the user saved it, not as the dialog offered it', async () => {
    const added = await addSamplePack({ name: 'Mes Échantillons', samples: [packSample('a')] });
    let offered: unknown = null;
    desktop.host.handle('plugin:dialog|save', (args) => {
      offered = (args as { defaultPath?: unknown }).defaultPath;
      return '/home/u/Dossier été/ma pile.zip';
    });
    const result = await exportPackZip(added.id);
    expect(offered).not.toBe('ma pile.zip');
    expect(result).toEqual({ outcome: 'saved', filename: 'ma pile.zip', sampleCount: 1 });
    expect(desktop.files.has('/home/u/Dossier été/ma pile.zip')).toBe(true);
  });
});
