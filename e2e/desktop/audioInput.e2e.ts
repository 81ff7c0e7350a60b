// Every tool's way in for audio files, in the real program's web engine (Chromium 102 in Qt
// WebEngine, whose Vorbis decoder keeps the encoder's end padding), and the stem service's
// probe and preparation of the same files: two seconds of Vorbis, Opus, MP3 and AAC at 44.1
// and 48 kHz give (with AAC whose priming only iTunes gapless data names) exactly the
// source's frames in every reader, so do Vorbis streams shorter than one Ogg page, and a
// WAV's "smpl" root reaches every writer.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Read, readAllInPage } from '../support/audioInputProbe';
import { REACT_PROD, bundleForPage } from '../support/bundle';
import { type DesktopSession, invokeInPage, launchDesktop } from '../support/desktop';
import { repoRoot } from '../support/paths';
import {
  type AudioFixture,
  audioFixtureDir,
  audioFixtures,
  headerlessMp3,
  readWavMeta,
  readWithSox,
} from '../../ui/audio/testing/audioFixtures';

let app: DesktopSession;
let work = '';
let rows: AudioFixture[] = [];
let answers = '';

beforeAll(async () => {
  work = audioFixtureDir();
  rows = audioFixtures();
  answers = join(work, 'dialog-answers.json');
  writeFileSync(answers, '[]');
  app = await launchDesktop({ env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers } });
  // The probe runs in the program's own page, on its own decoder.
  await app.page.evaluate(bundleForPage('e2e/browser/fixtures/audioInputProbe.ts', REACT_PROD));
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

const readAll = (name: string): Promise<Read> => readAllInPage(app.page, join(work, name), name);

/** soxi's frames of a WAV the page wrote, and the Python reader's root notes of it. */
function readBack(bytes: number[]) {
  const wav = Uint8Array.from(bytes);
  const meta = readWavMeta(wav);
  return {
    frames: readWithSox(wav).frames,
    roots: [meta.unity, meta.record?.['sound.rootnote'] ?? null],
  };
}

/**
 * Every reader of the page, the stem service's probe and its preparation of one file give
 * `frames` at the file's rate (and the 44.1 kHz length of them where a tool works at 44.1 kHz).
 */
async function expectEveryReaderGives(name: string, rate: number, frames: number) {
  const read = await readAll(name);
  const at441 = Math.round((frames * 44100) / rate);
  expect(read.module, name).toMatchObject({ rate, frames });
  expect(read.editor, name).toMatchObject({ rate: 44100, frames: at441 });
  expect(read.preview, name).toMatchObject({ rate: 44100, frames: at441 });
  expect(read.batch.duration, name).toBe(frames / rate);
  expect(readBack(read.pack.wav as number[]).frames, name).toBe(frames);
  expect(readBack(read.slot as number[]).frames, name).toBe(frames);
  // The file is picked (so the program may read it), then probed as the splitter does.
  writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: join(work, name) }]));
  await invokeInPage(app.page, 'plugin:dialog|open', {});
  const probed = await invokeInPage<{ durationSeconds: number | null }>(
    app.page,
    'stems_prepare_source',
    { sourcePath: join(work, name) },
  );
  expect(probed.durationSeconds, name).toBeCloseTo(frames / rate, 9);
  // The splitter's preparation of it (the service's own code, run by its tool): the
  // source's frames decoded, their length at 44.1 kHz written.
  const prepared = join(work, `${name}-input.wav`);
  const answer = execFileSync(
    join(repoRoot, 'build/tools/prepare-source/prepare-source'),
    [join(work, name), prepared],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] },
  );
  const outcome = JSON.parse(answer.trim().split('\n').pop()!) as {
    keptSourceFrames: number;
  };
  expect(outcome.keptSourceFrames, name).toBe(frames);
  expect(readWithSox(readFileSync(prepared)).frames, name).toBe(at441);
}

describe('lossy files in the real program', () => {
  const lossy = () => rows.filter((r) => r.file.startsWith('lossy-2s-'));

  it('every reader gives the source frames of each file, and the probe its length', async () => {
    expect(lossy().length).toBe(8);
    for (const row of lossy()) await expectEveryReaderGives(row.file, row.rate!, row.frames!);
  }, 300_000);
});

describe('Vorbis shorter than one Ogg page in the real program', () => {
  it('every reader, the probe and the preparation give the frames libvorbisfile (soxi) reads', async () => {
    for (const name of ['ogg-vorbis-stereo-44k.ogg', 'ogg-vorbis-mono-48k-short.ogg']) {
      const row = rows.find((r) => r.file === name)!;
      const frames = readWithSox(readFileSync(join(work, name)), '.ogg').frames;
      expect(frames, name).toBe(row.frames);
      await expectEveryReaderGives(name, row.rate!, frames);
    }
  }, 300_000);
});

describe('a WAV whose "smpl" root is 48 in the real program', () => {
  const name = 'wav-smpl-root48-stereo.wav';

  it("keeps root 48 in the editor's saves of every mode that plays one sample, the batch, the slot upload and the pack", async () => {
    const bytes = [...readFileSync(join(work, name))];
    for (const mode of ['single', 'loop', 'pitched'] as const) {
      const saved = await app.page.evaluate(
        (b, n, m) =>
          (
            globalThis as unknown as {
              audioInputProbe: { editorSave(b: number[], n: string, m: string): Promise<number[]> };
            }
          ).audioInputProbe.editorSave(b, n, m),
        bytes,
        name,
        mode,
      );
      expect(readBack(saved).roots, mode).toEqual([48, 48]);
    }
    const read = await readAll(name);
    expect(read.editor.root).toBe(48);
    expect(read.batch.root).toBe(48);
    expect(read.pack.root).toBe(48);
    expect(readBack(read.slot as number[]).roots).toEqual([48, 48]);
  }, 120_000);
});

describe('an hour of MP3 with no length header in the real program', () => {
  it('the preview refuses it by its counted frames, and the page decodes none of it', async () => {
    const previews = await app.page.evaluate(
      async (files) => {
        // Every decode the page's engine is asked for, and the frames it gave, per preview.
        const seen = { decodes: 0, frames: 0 };
        const original = BaseAudioContext.prototype.decodeAudioData;
        BaseAudioContext.prototype.decodeAudioData = async function (
          this: BaseAudioContext,
          data: ArrayBuffer,
        ) {
          seen.decodes++;
          const buffer = await original.call(this, data);
          seen.frames += buffer.length;
          return buffer;
        };
        const probe = (
          globalThis as unknown as {
            audioInputProbe: {
              previewOf(b: number[], n: string): Promise<{ refused?: string; frames?: number }>;
            };
          }
        ).audioInputProbe;
        try {
          const out = [];
          for (const [bytes, name] of files) {
            Object.assign(seen, { decodes: 0, frames: 0 });
            out.push({ ...(await probe.previewOf(bytes, name)), seen: { ...seen } });
          }
          return out;
        } finally {
          BaseAudioContext.prototype.decodeAudioData = original;
        }
      },
      [
        [[...headerlessMp3(60)], 'hour.mp3'],
        [[...readFileSync(join(work, 'lossy-2s-mp3-48.mp3'))], 'short.mp3'],
      ] as [number[], string][],
    );
    expect(previews[0]).toEqual({
      refused: 'This song is 1:00:12 long; songs up to 33:04 are previewed.',
      seen: { decodes: 0, frames: 0 },
    });
    // The same check lets a song that fits through, decoded once at the file's own rate and
    // resampled to the preview's.
    expect(previews[1].frames).toBe(88200);
    expect(previews[1].seen.frames).toBeGreaterThanOrEqual(96000);
  }, 180_000);
});
