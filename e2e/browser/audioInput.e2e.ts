// Every tool's way in for audio files, run in Chromium on the generated table (sox and ffmpeg):
// the compressed formats the page's decoder reads (FLAC, MP3, Ogg Vorbis, Opus, M4A/AAC) and
// the WAV and AIFF rows, each accepted with its own rate and channels (at most two), or
// refused with its reason, never silently dropped; the exact resampled length in the real
// decoder, and outputs read back with soxi and the Python metadata reader.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { type Read, readAllInPage } from '../support/audioInputProbe';
import { REACT_PROD, bundleForPage } from '../support/bundle';
import { serveProbePage } from '../support/probePage';
import type { StaticServer } from '../support/staticServer';
import {
  type AudioFixture,
  audioFixtureDir,
  audioFixtures,
} from '../../ui/audio/testing/audioFixtures';

let work = '';
let session: BrowserSession;
let server: StaticServer;
let page: Page;
let rows: AudioFixture[] = [];

beforeAll(async () => {
  work = audioFixtureDir();
  rows = audioFixtures();
  session = await startBrowser();
  server = await serveProbePage({
    'probe.js': bundleForPage('e2e/browser/fixtures/audioInputProbe.ts', REACT_PROD),
  });
  page = await session.newPage();
  collectPageErrors(page);
  await page.goto(`${server.url}/`, { waitUntil: 'load' });
}, 180_000);

afterAll(async () => {
  await session?.close();
  await server?.close();
});

const readAll = (name: string): Promise<Read> => readAllInPage(page, join(work, name), name);

function soxOf(bytes: number[], name = 'out.wav') {
  const path = join(work, `read-${name}`);
  writeFileSync(path, Uint8Array.from(bytes));
  const field = (flag: string) => Number(execFileSync('soxi', [flag, path], { encoding: 'utf8' }));
  return { rate: field('-r'), channels: field('-c'), bits: field('-b'), frames: field('-s') };
}

function ffmpegFrames(name: string): number {
  const raw = join(work, `${name}.f32`);
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-i',
    join(work, name),
    '-f',
    'f32le',
    '-ac',
    '1',
    raw,
  ]);
  return readFileSync(raw).length / 4;
}

describe('compressed files in every tool', () => {
  it.each([
    'flac-s16-stereo-44k.flac',
    'flac-s24-mono-96k.flac',
    'flac-6ch-48k.flac',
    'mp3-stereo-44k.mp3',
    'mp3-mono-48k.mp3',
    'ogg-vorbis-stereo-44k.ogg',
    'ogg-vorbis-mono-48k-short.ogg',
    'opus-stereo-48k.opus',
    'ogg-opus-mono-48k.ogg',
    'm4a-aac-stereo-44k.m4a',
    'lossy-2s-vorbis-44.ogg',
    'lossy-2s-vorbis-48.ogg',
    'lossy-2s-mp3-44.mp3',
    'lossy-2s-mp3-48.mp3',
    'lossy-2s-aac-44.m4a',
    'lossy-2s-aac-48.m4a',
    'lossy-2s-opus-48.opus',
    'lossy-2s-aac-itunes-44.m4a',
  ])(
    '%s',
    async (name) => {
      const row = rows.find((r) => r.file === name)!;
      const read = await readAll(name);
      const channels = Math.min(2, row.channels!);
      // the audio input decodes at the file's own rate, frames as ffmpeg's decode gives them
      // (give or take the encoders' padding the page's decoder keeps)
      expect(read.module).toMatchObject({ rate: row.rate, channels });
      const frames = read.module.frames as number;
      // the two-second files give exactly the source's frames (the encoders' delay and padding
      // left out), and so do the Vorbis streams shorter than one page (which FFmpeg's reader,
      // the one the web engine uses, trims 128 frames short unless the input re-pages them);
      // the other quarter-second ones stay near ffmpeg's decode
      if (name.startsWith('lossy-2s-') || name.startsWith('ogg-vorbis-'))
        expect(frames).toBe(row.frames);
      else expect(Math.abs(frames - ffmpegFrames(name))).toBeLessThanOrEqual(2112);
      expect(read.editor).toMatchObject({ rate: 44100, channels, fileRate: row.rate });
      expect(read.editor.frames).toBe(Math.round((frames * 44100) / row.rate!));
      expect(read.batch).toMatchObject({ rate: row.rate, channels: row.channels, bits: row.bits });
      expect(read.pack).toMatchObject({ rate: row.rate, channels });
      expect(soxOf(read.pack.wav as number[], `${name}-pack.wav`)).toEqual({
        rate: row.rate,
        channels,
        bits: 16,
        frames,
      });
      expect(soxOf(read.slot as number[], `${name}-slot.wav`)).toMatchObject({
        rate: row.rate,
        channels,
        bits: 16,
      });
      expect(read.preview).toMatchObject({
        rate: 44100,
        channels,
        frames: Math.round((frames * 44100) / row.rate!),
      });
    },
    120_000,
  );
});

describe('WAV and AIFF in the page', () => {
  it('every row is taken by every tool, or refused by all of them with its reason', async () => {
    for (const row of rows.filter(
      (r) => r.container === 'wav' || r.container === 'aiff' || r.refused,
    )) {
      const read = await readAll(row.file);
      const tools = {
        editor: read.editor,
        batch: read.batch,
        pack: read.pack,
        preview: read.preview,
      };
      for (const [tool, outcome] of Object.entries(tools)) {
        if (row.refused)
          expect(String(outcome.refused), `${row.file} in ${tool}`).toContain(row.refused);
        else expect(outcome.refused, `${row.file} in ${tool}`).toBeUndefined();
      }
      if (row.refused) continue;
      expect(read.editor.frames, row.file).toBe(Math.round((row.frames! * 44100) / row.rate!));
      expect(read.batch, row.file).toMatchObject({
        rate: row.rate,
        bits: row.bits,
        channels: row.channels,
        root: row.root,
      });
    }
  }, 300_000);

  it('a 2.000 s file at 48 kHz is 88,200 frames at 44.1 kHz and 93,750 when the batch writes 46,875 Hz', async () => {
    const read = await readAll('wav-s16-2s-48k.wav');
    expect(read.editor.frames).toBe(88200);
    expect(read.preview.frames).toBe(88200);
    const out = await page.evaluate(
      (bytes) =>
        (
          globalThis as unknown as {
            audioInputProbe: { batchOutput(b: number[], n: string, r: number): Promise<number[]> };
          }
        ).audioInputProbe.batchOutput(bytes, 'song.wav', 46875),
      [...readFileSync(join(work, 'wav-s16-2s-48k.wav'))],
    );
    expect(soxOf(out, 'batch-46875.wav')).toMatchObject({ rate: 46875, frames: 93750 });
  }, 120_000);
});
