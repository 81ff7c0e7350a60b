// Stem separation on ONNX Runtime in the real program: the tiny "scale" model (each stem is
// the mix times a known factor) installed through a test catalogue splits a generated
// 10-second song that spans two overlapping segments, so every stem sample is checkable.
// A second launch of a copy of the program without the runtime library beside it reports
// the pack unsupported.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { desktopBinary, repoRoot } from '../support/paths';
import {
  clickEnabledButton,
  installTestPack,
  openSplitterPage,
  recordStemProgress,
  settledInvoke,
  stemProgressOf,
  writeTestCatalogue,
} from '../support/stems';

const appFolder = 'studio.velloran.tamblewick';
const modelId = 'htdemucs-4s-onnx';
const modelFile = 'htdemucs_fp16weights.onnx';
// What make_test_models.py's scale.onnx multiplies each stem by, in catalogue stem order.
const stemFactors = [0.5, -1.0, 2.0, 0.25];
const stemFiles = [
  'target_0_drums.wav',
  'target_1_bass.wav',
  'target_2_other.wav',
  'target_3_vocals.wav',
];
const rate = 44_100;
// Ten seconds: more than one 343,980-frame segment, so the cross-fade is crossed.
const frames = 10 * rate;

interface Wav {
  format: number;
  channels: number;
  rate: number;
  bits: number;
  data: Buffer;
}

function readWav(path: string): Wav {
  const bytes = readFileSync(path);
  const wav: Partial<Wav> = {};
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      wav.format = bytes.readUInt16LE(at + 8);
      wav.channels = bytes.readUInt16LE(at + 10);
      wav.rate = bytes.readUInt32LE(at + 12);
      wav.bits = bytes.readUInt16LE(at + 22);
    } else if (id === 'data') {
      wav.data = bytes.subarray(at + 8, at + 8 + size);
      return wav as Wav;
    }
    at += 8 + size + (size % 2);
  }
  throw new Error(`${path} has no data chunk`);
}

// A 16-bit stereo 44.1 kHz song: a chord on the left, a different tone plus seeded noise on
// the right, so the channels and every position differ.
function writeSong(path: string): Int16Array {
  mkdirSync(dirname(path), { recursive: true });
  const samples = new Int16Array(frames * 2);
  let seed = 12345;
  for (let i = 0; i < frames; i++) {
    const t = i / rate;
    seed = (seed * 1103515245 + 12345) >>> 0;
    const noise = (seed / 0xffffffff - 0.5) * 0.1;
    const left = 0.3 * Math.sin(2 * Math.PI * 220 * t) + 0.1 * Math.sin(2 * Math.PI * 277 * t);
    const right = 0.25 * Math.sin(2 * Math.PI * 330 * t) + noise;
    samples[2 * i] = Math.round(left * 32767);
    samples[2 * i + 1] = Math.round(right * 32767);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + samples.byteLength, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(samples.byteLength, 40);
  writeFileSync(path, Buffer.concat([header, Buffer.from(samples.buffer)]));
  return samples;
}

const scalePack = {
  manifestVersion: 1,
  id: modelId,
  label: '4-Stem Splitter Pack (Fast)',
  description: 'Drums, bass, vocals and everything else. A quicker split.',
  fileName: modelFile,
  format: 'onnx' as const,
};

// Generates the test models; returns the path of scale.onnx.
function makeScaleModel(home: DesktopSession['home']): string {
  const generated = join(home.root, 'onnx-models');
  const made = spawnSync('/usr/bin/python3', [
    join(repoRoot, 'tools', 'onnxruntime', 'make_test_models.py'),
    generated,
  ]);
  if (made.status !== 0) throw new Error(`test models: ${made.stderr}`);
  return join(generated, 'scale.onnx');
}

// Installs scale.onnx as the only pack of a test catalogue; returns the catalogue's path.
function installScaleModel(home: DesktopSession['home']): string {
  return installTestPack(home, makeScaleModel(home), scalePack);
}

function pageInvoke(app: DesktopSession, name: string, args: object) {
  return settledInvoke(app.page, name, args);
}

interface ModelStatus {
  models: { name: string; state: string; format: string }[];
}

describe('ONNX stem separation in the real program', () => {
  let app: DesktopSession;
  const home = makeHome();
  const songPath = join(home.root, 'Downloads', 'song.wav');
  let song: Int16Array;
  let cataloguePath: string;

  beforeAll(async () => {
    cataloguePath = installScaleModel(home);
    song = writeSong(songPath);
    app = await launchDesktop({ home, env: { TAMBLEWICK_STEMS_CATALOGUE: cataloguePath } });
    await recordStemProgress(app.page);
  }, 180_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('splits the song into the input scaled by each stem factor', async () => {
    // "present" needs the ONNX backend, so the runtime library beside the program loaded.
    const status = (await pageInvoke(app, 'stems_model_status', {})).ok as ModelStatus;
    expect(status.models.map((m) => [m.name, m.format, m.state])).toEqual([
      [modelId, 'onnx', 'present'],
    ]);

    const result = (await pageInvoke(app, 'stems_separate', {
      sourcePath: songPath,
      jobId: 'onnx-one',
      threads: 2,
    })) as {
      ok?: { model: string; duration_seconds: number; stems: { key: string; path: string }[] };
      error?: string;
    };
    expect(result.error).toBeUndefined();
    expect(result.ok?.model).toBe(modelId);
    expect(result.ok?.duration_seconds).toBeCloseTo(10, 6);
    expect(result.ok?.stems.map((s) => s.key)).toEqual(['drums', 'bass', 'other', 'vocals']);

    // Two segments: separating moves 5 -> 51 -> 97, one step per segment.
    const events = await stemProgressOf(app.page, 'onnx-one');
    expect(events[0]).toEqual({ job_id: 'onnx-one', stage: 'preparing', pct: 0 });
    const order = ['preparing', 'separating', 'writing'];
    for (let i = 1; i < events.length; i++) {
      const [a, b] = [events[i - 1], events[i]];
      expect(order.indexOf(b.stage)).toBeGreaterThanOrEqual(order.indexOf(a.stage));
      expect(b.pct).toBeGreaterThanOrEqual(a.pct);
    }
    expect(events.filter((e) => e.stage !== 'preparing').map((e) => [e.stage, e.pct])).toEqual([
      ['separating', 5],
      ['separating', 51],
      ['separating', 97],
      ['writing', 97],
      ['writing', 100],
    ]);

    const folder = join(home.cache, appFolder, 'stems', 'onnx-one');
    expect(JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8')).model).toBe(modelId);
    const input = readWav(join(folder, 'input.wav'));
    expect([input.format, input.channels, input.rate, input.bits]).toEqual([1, 2, rate, 16]);
    const prepared = new Int16Array(
      input.data.buffer,
      input.data.byteOffset,
      input.data.length / 2,
    );
    expect(prepared.length).toBe(song.length);
    // The prepared input is the song again, up to one step of 16-bit rounding.
    let inputDrift = 0;
    for (let i = 0; i < song.length; i++)
      inputDrift = Math.max(inputDrift, Math.abs(prepared[i] - song[i]));
    expect(inputDrift).toBeLessThanOrEqual(1);

    stemFiles.forEach((name, k) => {
      expect(result.ok?.stems[k].path).toBe(join(folder, name));
      const stem = readWav(join(folder, name));
      expect([stem.format, stem.channels, stem.rate, stem.bits]).toEqual([3, 2, rate, 32]);
      const values = new Float32Array(
        stem.data.buffer.slice(stem.data.byteOffset, stem.data.byteOffset + stem.data.length),
      );
      expect(values.length / 2).toBe(frames);
      // Exactly what the model saw times the factor (float rounding of the cross-fade
      // aside), and the song's own samples within the input's 16-bit rounding.
      let modelError = 0;
      let songError = 0;
      for (let i = 0; i < values.length; i++) {
        modelError = Math.max(
          modelError,
          Math.abs(values[i] - (stemFactors[k] * prepared[i]) / 32768),
        );
        songError = Math.max(songError, Math.abs(values[i] - (stemFactors[k] * song[i]) / 32768));
      }
      expect(modelError, name).toBeLessThan(1e-6);
      expect(songError, name).toBeLessThanOrEqual((Math.abs(stemFactors[k]) * 1.01) / 32768);
    });
    // Nothing else is left in the job folder (no ".part" files).
    expect(readdirSync(folder).sort()).toEqual(['input.wav', 'manifest.json', ...stemFiles].sort());

    const log = readFileSync(join(home.data, appFolder, 'logs', 'session.log'), 'utf8');
    expect(log).toContain("Stem separation job 'onnx-one' completed");
  }, 300_000);
});

describe('the real program without ONNX Runtime beside it', () => {
  let app: DesktopSession;
  const home = makeHome();

  beforeAll(async () => {
    const cataloguePath = installScaleModel(home);
    // A copy of the program in a folder of its own: it looks for the library only there.
    const binary = join(home.root, 'bin', 'tamblewick');
    mkdirSync(join(home.root, 'bin'));
    copyFileSync(desktopBinary, binary);
    app = await launchDesktop({ home, binary, env: { TAMBLEWICK_STEMS_CATALOGUE: cataloguePath } });
  }, 180_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('runs and reports the ONNX pack unsupported', async () => {
    const status = (await pageInvoke(app, 'stems_model_status', {})).ok as ModelStatus;
    expect(status.models.map((m) => [m.name, m.state])).toEqual([[modelId, 'unsupported']]);
    const song = join(home.root, 'Downloads', 'song.wav');
    writeSong(song);
    expect(
      await pageInvoke(app, 'stems_separate', {
        sourcePath: song,
        jobId: 'onnx-two',
        model: modelId,
      }),
    ).toEqual({
      error: "This splitter pack can't run on this device.",
      kind: 'failed',
    });
    const log = readFileSync(join(home.data, appFolder, 'logs', 'session.log'), 'utf8');
    expect(log).toContain('ONNX packs are unsupported: ONNX Runtime could not be loaded:');
  }, 120_000);
});

describe('adding an ONNX pack file through the splitter page', () => {
  let app: DesktopSession;
  const home = makeHome();
  const answers = join(home.root, 'dialog-answers.json');
  const songPath = join(home.root, 'song.wav');
  const answer = (...list: object[]) => writeFileSync(answers, JSON.stringify(list));
  const waitText = (text: string, timeout = 30_000) =>
    app.page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);
  const click = (name: string) => clickEnabledButton(app.page, name);
  let packCopy: string;

  beforeAll(async () => {
    // The pack is described by the catalogue but not installed: the page must take it.
    const model = makeScaleModel(home);
    mkdirSync(join(home.root, 'download'));
    packCopy = join(home.root, 'download', modelFile);
    copyFileSync(model, packCopy);
    const catalogue = writeTestCatalogue(home, model, scalePack);
    writeSong(songPath);
    answer();
    app = await launchDesktop({
      home,
      env: { TAMBLEWICK_STEMS_CATALOGUE: catalogue, TAMBLEWICK_SCRIPTED_DIALOGS: answers },
    });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('offers .onnx in the open dialog, installs the picked file and splits with it', async () => {
    await waitText('Download a Splitter Pack');
    const body = await app.page.evaluate(() => document.body.innerText);
    expect(body).toContain(`add the pack file instead: ${modelFile}`);
    // No download source is configured, so no source is named.
    expect(body).not.toContain('Source:');

    answer({ dialog: 'open', path: packCopy });
    await click('Add a Pack File');
    await waitText('By importing you confirm you have the rights');
    await click('Choose a Pack File');
    await waitText('Browse for an Audio File', 120_000);
    const requests = readFileSync(`${answers}.log`, 'utf8').trim().split('\n');
    expect(JSON.parse(requests[0])).toMatchObject({
      dialog: 'open',
      args: {
        title: 'Add a Pack File',
        filters: [{ name: 'Splitter Pack', extensions: ['onnx'] }],
      },
    });
    const installed = join(home.data, appFolder, 'models', modelFile);
    expect(readFileSync(installed).equals(readFileSync(packCopy))).toBe(true);

    answer({ dialog: 'open', path: songPath });
    await click('Browse for an Audio File');
    await waitText('Whole track: 10.0s');
    await click('Extract Stems');
    await waitText('Stems Ready', 300_000);
    for (const stem of ['Drums', 'Bass', 'Other', 'Vocals'])
      await app.page.waitForSelector(`button[aria-label="Play ${stem}"]`, { timeout: 60_000 });
    const log = readFileSync(join(home.data, appFolder, 'logs', 'session.log'), 'utf8');
    expect(log).toMatch(/Stem separation job '[^']+' completed/);
  }, 400_000);
});
