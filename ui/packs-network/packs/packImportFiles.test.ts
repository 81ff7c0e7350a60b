import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { unzipSync, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { buildPackZip, type PackSample } from '../../library';
import {
  decodeToPackWav,
  encodeAudioBufferS16,
  readPackZip,
  type ImportSource,
} from './packImportFiles';
import { makeWav, packSample } from '../../library/testing/packHarness';

const names = (sources: ImportSource[]) => sources.map((s) => [s.path, s.displayName, s.rootNote]);

function setCentralSize(zip: Uint8Array, entryName: string, size: number): Uint8Array {
  const out = zip.slice();
  const view = new DataView(out.buffer);
  const wanted = new TextEncoder().encode(entryName);
  for (let at = 0; at + 46 < out.length; at++) {
    if (view.getUint32(at, true) !== 0x02014b50) continue;
    const length = view.getUint16(at + 28, true);
    const name = out.subarray(at + 46, at + 46 + length);
    if (length === wanted.length && name.every((b, i) => b === wanted[i])) {
      view.setUint32(at + 24, size, true);
      return out;
    }
  }
  throw new Error(`no entry ${entryName}`);
}

describe('readPackZip', () => {
  it('brings an exported pack back with its names, order and root notes', async () => {
    const samples = [
      packSample('Kick', { rootNote: 36 }),
      packSample('kick'),
      packSample('Hat', { rootNote: 42 }),
    ].map((s) => ({ ...s, id: crypto.randomUUID() }) as PackSample);
    const pack = { id: 'p', name: '  Drum Kit ', createdAt: 1, modifiedAt: 1, samples };
    const { bytes } = buildPackZip(pack, Date.UTC(2026, 0, 1), '');
    const read = readPackZip(bytes);
    expect(read.packName).toBe('Drum Kit');
    expect(names(read.sources)).toEqual([
      ['samples/Kick.wav', 'Kick', 36],
      ['samples/kick_2.wav', 'kick', undefined],
      ['samples/Hat.wav', 'Hat', 42],
    ]);
    expect(await read.sources[1].load()).toEqual(samples[1].audioData);
  });

  it.each([
    ['no manifest', {}],
    [
      'a manifest naming absent files',
      { 'manifest.json': '{"name":"X","samples":[{"file":"gone.wav"}]}' },
    ],
    ['an unreadable manifest', { 'manifest.json': '{not json' }],
    [
      'a manifest whose name is not text',
      { 'manifest.json': '{"name":5,"samples":[{"file":"b.wav"}]}' },
    ],
  ])('takes loose audio files in path order with %s', (_label, extra) => {
    const text = (s: string) => new TextEncoder().encode(s);
    const files: Record<string, Uint8Array> = {
      'b.wav': makeWav(4),
      'A/kick.WAV': makeWav(4),
      '__MACOSX/._b.wav': text('x'),
      'dir/.hidden.wav': text('x'),
      'notes.txt': text('x'),
      'c.mp3': text('x'),
    };
    for (const [name, content] of Object.entries(extra)) files[name] = text(content as string);
    const read = readPackZip(zipSync(files));
    expect(read.packName).toBeNull();
    expect(names(read.sources)).toEqual([
      ['A/kick.WAV', 'kick', undefined],
      ['b.wav', 'b', undefined],
      ['c.mp3', 'c', undefined],
    ]);
  });

  it('reads a manifest that is not UTF-8 text as no manifest, never with replaced bytes', () => {
    const text = (s: string) => new TextEncoder().encode(s);
    const manifest = text('{"name":"Xy","samples":[{"file":"b.wav","name":"Bee"}]}');
    manifest[10] = 0xff; // the "y" of the pack's name
    const read = readPackZip(zipSync({ 'b.wav': makeWav(4), 'manifest.json': manifest }));
    expect(read.packName).toBeNull();
    expect(names(read.sources)).toEqual([['b.wav', 'b', undefined]]);
  });

  it('takes files a manifest lists even under "__MACOSX/"', () => {
    const zip = zipSync({
      '__MACOSX/a.wav': makeWav(4),
      'manifest.json': new TextEncoder().encode(
        '{"samples":[{"file":"__MACOSX/a.wav","name":" "}, {"file":"x.txt"}]}',
      ),
    });
    expect(names(readPackZip(zip).sources)).toEqual([['__MACOSX/a.wav', 'a', undefined]]);
  });

  it('keeps a manifest root note only when it is a MIDI note 0-127', () => {
    const roots = [300, 60.5, -5, '60', null, 0, 127, 64];
    const zip = zipSync({
      ...Object.fromEntries(roots.map((_, i) => [`s${i}.wav`, makeWav(4)])),
      'manifest.json': new TextEncoder().encode(
        JSON.stringify({
          samples: roots.map((rootNote, i) => ({ file: `s${i}.wav`, name: `n${i}`, rootNote })),
        }),
      ),
    });
    expect(readPackZip(zip).sources.map((s) => s.rootNote)).toEqual([
      undefined,
      undefined,
      undefined,
      undefined,
      undefined,
      0,
      127,
      64,
    ]);
  });

  // A small archive must not be able to make the page inflate gigabytes.
  it('refuses an entry declaring more than the cap before inflating it', async () => {
    // Stored, so no DEFLATE ratio rules the size out before the cap does; one below
    // 0xFFFFFFFF, which marks a size given in the ZIP64 field instead.
    const zip = setCentralSize(
      zipSync({ 'a.wav': [new Uint8Array(1000), { level: 0 }] }),
      'a.wav',
      0xfffffffe,
    );
    await expect(readPackZip(zip).sources[0].load()).rejects.toThrow('would take the pack past');
  });

  it('stops an entry that inflates past its declared size', async () => {
    const zip = setCentralSize(
      zipSync({ 'bomb.wav': new Uint8Array(8 * 1024 * 1024) }, { level: 9 }),
      'bomb.wav',
      1000,
    );
    expect(zip.length).toBeLessThan(64 * 1024);
    await expect(readPackZip(zip).sources[0].load()).rejects.toThrow(
      'inflates past its declared size',
    );
  });

  it('refuses the entry that would take the running total past the cap', async () => {
    const zip = zipSync({ 'a.wav': makeWav(300), 'b.wav': makeWav(300) }, { level: 9 });
    const { sources } = readPackZip(zip, 1000);
    await expect(sources[0].load()).resolves.toHaveLength(644);
    await expect(sources[1].load()).rejects.toThrow('would take the pack past 1000 bytes');
  });
});

describe('readPackZip on damaged or hostile packs', () => {
  const manifest = (files: string[]) =>
    new TextEncoder().encode(
      JSON.stringify({ name: 'P', samples: files.map((file) => ({ file, name: file })) }),
    );

  it('refuses a manifest that lists one member twice, before any audio is read', () => {
    const wav = makeWav(300);
    const stats = { inflatedBytes: 0 };
    const zip = zipSync({
      'samples/big.wav': wav,
      'samples/b.wav': wav,
      'manifest.json': manifest(['samples/big.wav', 'samples/b.wav', '/samples/big.wav']),
    });
    expect(() => readPackZip(zip, undefined, stats)).toThrow(
      "This pack's manifest lists samples/big.wav more than once, so the pack is damaged. Nothing was imported.",
    );
    // Only the manifest was inflated.
    expect(stats.inflatedBytes).toBe(manifestLength(zip));
  });

  it.each([
    [
      'cut short',
      (zip: Uint8Array) => zip.subarray(0, zip.length - 10),
      'That zip is incomplete or damaged (the archive ends before its central directory). Download or copy it again. Nothing was imported.',
    ],
    [
      'not a zip',
      () => new TextEncoder().encode('hello'),
      'That file is not a zip archive. Nothing was imported.',
    ],
  ])('says what is wrong with a zip %s', (_, damage, text) => {
    const zip = zipSync({ 'a.wav': makeWav(300) });
    expect(() => readPackZip(damage(zip))).toThrow(text);
  });

  it('refuses a member whose bytes do not match its checksum, naming it', async () => {
    const zip = zipSync({ 'a.wav': [makeWav(300), { level: 0 }] });
    zip[30 + 'a.wav'.length + 100] ^= 0x10;
    await expect(readPackZip(zip).sources[0].load()).rejects.toThrow(
      'That zip is damaged: a.wav does not match its checksum.',
    );
  });
});

/** The inflated size of a pack ZIP's manifest, from its central directory. */
function manifestLength(zip: Uint8Array): number {
  return unzipSync(zip, { filter: (file) => file.name === 'manifest.json' })['manifest.json']
    .length;
}

describe('conversion to 16-bit WAV', () => {
  it('clamps, scales asymmetrically and truncates toward zero', () => {
    const left = new Float32Array([-1, -0.5, 0, 0.5, 1, 2, -2, 0.00002]);
    const right = new Float32Array([0.25, -0.25]);
    const wav = encodeAudioBufferS16({
      numberOfChannels: 2,
      sampleRate: 22050,
      length: 8,
      duration: 8 / 22050,
      getChannelData: (c) => (c === 0 ? left : right),
    });
    const view = new DataView(wav.buffer, wav.byteOffset);
    expect(wav.length).toBe(44 + 8 * 2 * 2);
    expect([view.getUint16(22, true), view.getUint32(24, true), view.getUint16(34, true)]).toEqual([
      2, 22050, 16,
    ]);
    const values = Array.from({ length: 16 }, (_, i) => view.getInt16(44 + i * 2, true));
    expect(values.filter((_, i) => i % 2 === 0)).toEqual([
      -32768, -16384, 0, 16383, 32767, 32767, -32768, 0,
    ]);
    expect(values.filter((_, i) => i % 2 === 1)).toEqual([8191, -8192, 0, 0, 0, 0, 0, 0]);
  });

  it('stores a 24-bit WAV as 16-bit (checked with soxi) and says so in the label', async () => {
    const got = (await decodeToPackWav(makeWav(100, 48000, 24, 2, 3), 'pad.wav'))!;
    expect(got).toMatchObject({
      sampleRate: 48000,
      channels: 2,
      sourceLabel: 'pad.wav (converted from 24-bit)',
    });
    const path = join(mkdtempSync(join(tmpdir(), 'pack-wav-')), 'pad.wav');
    writeFileSync(path, got.wav);
    expect(execFileSync('soxi', ['-b', path], { encoding: 'utf8' }).trim()).toBe('16');
    expect(execFileSync('soxi', ['-r', path], { encoding: 'utf8' }).trim()).toBe('48000');
  });

  it.each([
    ['a 16-bit WAV keeps its file name as label', 'KICK.WAV', makeWav(10), 'KICK.WAV'],
    ['an AIFF', 'loop.aif', new Uint8Array(8), 'loop.aif (converted from AIF)'],
    ['an MP3', 'song.mp3', new Uint8Array(8), 'song.mp3 (converted from MP3)'],
  ])('labels %s', async (_label, name, bytes, label) => {
    const decoded = {
      numberOfChannels: 1,
      sampleRate: 44100,
      length: 4,
      duration: 4 / 44100,
      getChannelData: () => new Float32Array([0, 0.5, -0.5, 0]),
    };
    const got = await decodeToPackWav(bytes, name, async () => decoded);
    expect(got).toMatchObject({ sampleRate: 44100, channels: 1, sourceLabel: label });
  });

  it.each([
    ['a broken WAV', 'x.wav', new Uint8Array(10)],
    ['an undecodable MP3', 'x.mp3', new Uint8Array(10)],
    ['a name no reader takes', 'x.txt', makeWav(10)],
  ])('gives null for %s', async (_label, name, bytes) => {
    const failing = async () => {
      throw new Error('unable to decode');
    };
    expect(await decodeToPackWav(bytes, name, failing)).toBeNull();
  });
});
