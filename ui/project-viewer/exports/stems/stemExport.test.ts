import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AutomationParam, type AutomationCurve } from '../../model/automation';
import type { TimelineNoteEvent } from '../../model/timelineEvents';
import { scheduleNoteEvents } from '../../engine/scheduleScene';
import { PROTECTED_PEAK, readStemsZip } from '../../testing/exportReaders';
import { FakeAudioContext, type FakeSource, fakeBuffer } from '../../testing/fakeAudio';
import { FakeOfflineContext, fakeOfflineFactory } from '../../testing/fakeOffline';
import { timelineEvent } from '../../testing/timelineEvent';
import {
  type StemExportSource,
  buildRenderScenes,
  chooseRenderSampleRate,
  curveIndexOf,
  fxTailSeconds,
  renderScenesOffline,
} from './renderScenes';
import { encodeRenderedWav, peakProtectionGain, scaleWavPcm } from './renderedWav';
import {
  type RenderedStem,
  type StemExportOptions,
  type StemsZip,
  exportStemsZip,
  planStemJobs,
  renderGroupWav,
  saveStemsZip,
} from './stemsZip';
import { writeZip } from '../../../core';
import { installFakeDesktop, type FakeDesktop } from '../../../core/testing/fakeDesktop';

function channels(...values: number[][]) {
  return {
    numberOfChannels: values.length,
    length: values[0].length,
    sampleRate: 48000,
    getChannelData: (c: number) => Float32Array.from(values[c]),
  };
}

const fx = (effectType: number, params: number[] = []) => ({
  header: 0,
  effectType,
  params,
  trailingBytes: [],
});

describe('WAV encoding and peak protection', () => {
  it.each([
    [16, [1, -1, 2, -2, 0.5], ['ff7f', '0180', 'ff7f', '0080', '0040']],
    [24, [1, -1, 2, -2, 0.5], ['ffff7f', '010080', 'ffff7f', '000080', '000040']],
  ] as const)('%i-bit samples are rounded, clamped and little-endian', (bits, values, hex) => {
    const wav = encodeRenderedWav(channels([...values]), bits);
    const width = bits / 8;
    const samples = values.map((_, i) =>
      Buffer.from(wav.subarray(44 + i * width, 44 + (i + 1) * width)).toString('hex'),
    );
    expect(samples).toEqual(hex);
    const view = new DataView(wav.buffer);
    expect([view.getUint32(4, true), view.getUint16(22, true), view.getUint32(24, true)]).toEqual([
      wav.length - 8,
      1,
      48000,
    ]);
    expect([view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true)]).toEqual([
      48000 * width,
      width,
      bits,
    ]);
    expect(view.getUint32(40, true)).toBe(values.length * width);
  });

  it('brings a peak of 2.0 to −0.1 dBFS, ignores non-finite samples and leaves quiet renders', () => {
    expect(peakProtectionGain(channels([0.1, -2], [0.3, 0.2]))).toBeCloseTo(0.494, 3);
    expect(peakProtectionGain(channels([0.9, Infinity, NaN]))).toBe(1);
    expect(peakProtectionGain(channels([1, -1]))).toBe(1);
  });

  it('scales 16- and 24-bit PCM in place only for factors in [0, 1)', () => {
    for (const bits of [16, 24] as const) {
      const wav = encodeRenderedWav(channels([1, -1, 0.25]), bits);
      const before = wav.slice();
      scaleWavPcm(wav, bits, 1);
      scaleWavPcm(wav, bits, NaN);
      scaleWavPcm(wav, bits, -0.5);
      expect(wav).toEqual(before);
      scaleWavPcm(wav, bits, 0.5);
      expect(wav).toEqual(encodeRenderedWav(channels([1, -1, 0.25]), bits, 0.5));
      expect(wav.subarray(0, 44)).toEqual(before.subarray(0, 44));
    }
  });
});

describe('render planning', () => {
  it.each([
    ['no effect', null, 0],
    ['OFF', fx(0), 0],
    ['DLY with feedback 0.6', fx(1, Object.assign(new Array(18).fill(0), { 17: 0.6 })), 8],
    ['DLY with feedback 0.5', fx(1, Object.assign(new Array(18).fill(0), { 17: 0.5 })), 4],
    ['DLY without a feedback value', fx(1), 4],
    ['RVB', fx(2), 4],
  ])('tail of %s is %i s', (_, settings, seconds) => {
    expect(fxTailSeconds(settings)).toBe(seconds);
  });

  const curve = (ccType: AutomationParam, value: number): AutomationCurve => ({
    ccType,
    points: [{ tick: 0, value, sceneIndex: 0 }],
    color: '',
    label: '',
  });
  const root60 = () => 60;
  it.each([
    ['every note at its root', [timelineEvent(0)], [], 48000, 48000, 120],
    ['a target above the oversampled rate', [timelineEvent(0)], [], 96000, 88200, 120],
    ['a note an octave up', [timelineEvent(0, { midiNote: 72 })], [], 44100, 88200, 120],
    ['a fine-tuned pad', [timelineEvent(0, { padPitchFine: 3 })], [], 44100, 88200, 120],
    [
      'neutral Pitch/Tune/Time curves',
      [timelineEvent(0)],
      [curve(1, 64), curve(9, 64), curve(2, 60)],
      44100,
      44100,
      120,
    ],
    ['a Pitch point off 64', [timelineEvent(0)], [curve(1, 70)], 44100, 88200, 120],
    ['a Time point off 60', [timelineEvent(0)], [curve(2, 64)], 44100, 88200, 120],
    ['tempo 0', [timelineEvent(0)], [], 44100, 88200, 0],
  ])('%s renders at the right rate', (_, events, curves, target, rate, bpm) => {
    // the repitched note sits in group D, which is not being exported: it still decides
    expect(
      chooseRenderSampleRate(
        { a: [timelineEvent(0)], d: events },
        { b: curves },
        target,
        root60,
        bpm,
      ),
    ).toBe(rate);
  });

  it('keeps a range of scenes with their start ticks and merges a loop across them', () => {
    const loop = (scene: number, tick: number) =>
      timelineEvent(tick, {
        sceneIndex: scene,
        isLoop: true,
        duration: 384,
        clipEndTick: tick + 384,
        padAddress: 2,
      });
    const source = stemSource({
      a: [
        timelineEvent(0),
        loop(1, 384),
        loop(1, 768),
        loop(2, 1152),
        timelineEvent(1200, { sceneIndex: 2 }),
      ],
      b: [timelineEvent(400, { sceneIndex: 1, patternName: 'b01', padAddress: 5 })],
    });
    source.barsPerScene = [1, 2];
    source.ticksPerScene = [384, 768, 384];
    const scenes = buildRenderScenes(source, 'a', [1, 2]);
    expect(scenes.map((s) => [s.sceneStartTick, s.sceneBars])).toEqual([
      [384, 2],
      [1152, 1],
    ]);
    // the loop of scene 1 runs on through scene 2 as one voice
    expect(scenes[0].noteEvents).toMatchObject([{ tick: 384, clipEndTick: 1536, isLoop: true }]);
    expect(scenes[1].noteEvents.map((e) => e.tick)).toEqual([1200]);
    expect(buildRenderScenes(source, null, [1, 1])[0].noteEvents).toHaveLength(2);
    expect(buildRenderScenes(source, 'b', [0, 2], 5).flatMap((s) => s.noteEvents)).toHaveLength(1);
  });

  it('names pad tracks by key label and sound, with native rates only for "Source"', () => {
    const source = stemSource({
      b: [9, 10, 11, 0].map((pad) =>
        timelineEvent(0, { padAddress: pad, soundId: pad + 1, patternName: 'b01' }),
      ),
    });
    source.padSoundNames = { b: { 10: 'Snare Top!', 11: 'Kick', 0: 'Low/Hat' } };
    source.callbacks.getNativeSampleRate = (id) => (id === 1 ? 22050 : id === 11 ? 1000 : 44100);
    const jobs = planStemJobs(source, {
      ...options(),
      groups: ['b'],
      exportMode: 'pad',
      useSourceSampleRate: true,
    });
    expect(jobs.map((j) => [j.path, j.sampleRate])).toEqual([
      ['B_Pad7_Low_Hat.wav', 22050],
      ['B_Pad._sound10.wav', 44100],
      ['B_Pad0_Snare_Top_.wav', 44100], // 1,000 Hz is not a usable native rate
      ['B_PadENTER_Kick.wav', 44100],
    ]);
    const grouped = planStemJobs(source, {
      ...options(),
      groups: ['b'],
      useSourceSampleRate: true,
    });
    expect(grouped.map((j) => [j.path, j.sampleRate])).toEqual([
      ['Mix.wav', 44100],
      ['Group_B.wav', 44100],
    ]);
  });
});

function stemSource(events: Partial<Record<'a' | 'b' | 'c' | 'd', TimelineNoteEvent[]>>) {
  const level: Record<number, number> = { 1: 2, 2: 0.5 };
  const source: StemExportSource = {
    noteEventsByGroup: events,
    bpm: 120,
    barsPerScene: [1, 1, 1, 1],
    ticksPerScene: [384, 384, 384, 384],
    automationCurves: {},
    groupFxSendLevels: {},
    fxSettings: null,
    deviceName: 'EP-133',
    padSoundNames: {},
    callbacks: {
      getAudioBuffer: (id) => fakeBuffer(0.2, 44100, level[id] ?? 0.25),
      getRootNote: () => 60,
      getPlayMode: () => 'oneshot',
      getNativeSampleRate: () => 44100,
      getSoundGainMetadata: () => null,
    },
  };
  return source;
}

function options(fields: Partial<StemExportOptions> = {}): StemExportOptions {
  return {
    groups: ['a', 'b'],
    includeMix: true,
    sceneRange: [0, 0],
    includeEffects: false,
    bitDepth: 16,
    sampleRate: 44100,
    ...fields,
  };
}

/** Writes the ZIP as a save does and reads it back with Info-ZIP, Python's zipfile, soxi and sox. */
async function readBack(zip: StemsZip) {
  const file = join(mkdtempSync(join(tmpdir(), 'stems-')), 'out.zip');
  const pieces: Uint8Array[] = [];
  await writeZip(zip.members(), async (piece) => void pieces.push(piece.slice()));
  writeFileSync(file, Buffer.concat(pieces));
  return readStemsZip(file);
}

describe('stems ZIP', () => {
  it('evens out peak protection: the clipping mix sets the gain of every file of its range', async () => {
    // sound 1 peaks at 2.0 in group A; group B's sound peaks at 0.5
    const source = stemSource({
      a: [timelineEvent(0, { soundId: 1 })],
      b: [timelineEvent(0, { soundId: 2, patternName: 'b01' })],
    });
    const { create } = fakeOfflineFactory();
    const progress: string[] = [];
    const result = await exportStemsZip(
      source,
      options({ bitDepth: 24 }),
      'My Song: Live',
      (done, total, text) => progress.push(`${done}/${total} ${text}`),
      { aborted: false },
      create,
    );
    expect(result?.filename).toBe('My_Song__Live_stems_dry.zip');
    expect(progress).toEqual([
      '0/3 Rendering Mix.wav...',
      '1/3 Rendering Group_A.wav...',
      '2/3 Rendering Group_B.wav...',
      '3/3 Packaging ZIP...',
    ]);
    const { listing, wav } = await readBack(result!);
    expect(listing).toEqual([
      ['Mix.wav', 0, expect.any(Number)],
      ['Group_A.wav', 0, expect.any(Number)],
      ['Group_B.wav', 0, expect.any(Number)],
    ]);
    const mix = wav('Mix.wav');
    expect(mix).toMatchObject({ rate: 44100, channels: 2, bits: 24, seconds: 2 });
    expect(mix.peak).toBeLessThanOrEqual(PROTECTED_PEAK);
    expect(mix.peak).toBeGreaterThan(0.988);
    expect(wav('Group_A.wav').peak).toBeCloseTo(mix.peak, 5);
    // B never clipped, yet carries the mix's gain: 0.5 × 0.494
    expect(wav('Group_B.wav').peak).toBeCloseTo(0.5 * 0.494275, 4);
  });

  it('splits by scene into folders, each range evened out on its own', async () => {
    const source = stemSource({
      a: [
        timelineEvent(768, { sceneIndex: 2, soundId: 1, clipEndTick: 1152 }),
        timelineEvent(1152, { sceneIndex: 3, soundId: 2, clipEndTick: 1536 }),
      ],
    });
    const { create } = fakeOfflineFactory();
    const result = await exportStemsZip(
      source,
      options({ groups: ['a'], sceneRange: [2, 3], splitByScene: true }),
      '',
      () => {},
      { aborted: false },
      create,
    );
    expect(result?.filename).toBe('Project_stems_dry.zip');
    const { listing, wav } = await readBack(result!);
    expect(listing.map(([name, method]) => [name, method])).toEqual([
      ['Scene_03/', 0],
      ['Scene_03/Mix.wav', 0],
      ['Scene_03/Group_A.wav', 0],
      ['Scene_04/', 0],
      ['Scene_04/Mix.wav', 0],
      ['Scene_04/Group_A.wav', 0],
    ]);
    expect(wav('Scene_03/Group_A.wav').peak).toBeLessThanOrEqual(PROTECTED_PEAK);
    expect(wav('Scene_04/Group_A.wav').peak).toBeCloseTo(0.5, 3);
  });

  it.each([
    ['dry', false, null, 2],
    ['wet with a reverb', true, fx(2), 6],
    ['wet with a long delay', true, fx(1, Object.assign(new Array(18).fill(0), { 17: 0.6 })), 10],
  ])('a %s export lasts the scenes plus the tail', async (_, wet, settings, seconds) => {
    const source = stemSource({ a: [timelineEvent(0, { soundId: 2 })] });
    source.fxSettings = settings;
    const { create } = fakeOfflineFactory();
    const result = await exportStemsZip(
      source,
      options({ groups: [], includeEffects: wet, sampleRate: 48000 }),
      'x',
      () => {},
      { aborted: false },
      create,
    );
    const { listing, wav } = await readBack(result!);
    expect(listing.map(([name]) => name)).toEqual(['Mix.wav']);
    expect(wav('Mix.wav')).toMatchObject({ rate: 48000, seconds, bits: 16 });
  });

  it('renders a repitched project oversampled and resamples it to the target', async () => {
    const source = stemSource({ a: [timelineEvent(0, { midiNote: 72, soundId: 2 })] });
    const { calls, create } = fakeOfflineFactory();
    const result = await exportStemsZip(
      source,
      options({ groups: ['a'], includeMix: false }),
      'x',
      () => {},
      { aborted: false },
      create,
    );
    expect(calls.map((c) => [c.rate, c.frames])).toEqual([
      [88200, 176400],
      [44100, 88200],
    ]);
    expect((await readBack(result!)).wav('Group_A.wav').rate).toBe(44100);
  });

  it('gives nothing for a silent range or an abort, dropping silent jobs otherwise', async () => {
    const source = stemSource({ a: [timelineEvent(0)], b: [] });
    const { create } = fakeOfflineFactory();
    const run = (fields: Partial<StemExportOptions>, aborted = false) =>
      exportStemsZip(source, options(fields), 'x', () => {}, { aborted }, create);
    expect(await run({ sceneRange: [1, 3] })).toBeNull();
    expect(await run({}, true)).toBeNull();
    source.callbacks.getAudioBuffer = () => null;
    expect(await run({})).toBeNull();
  });
});

describe('offline render of a long song', () => {
  // 16 scenes of 4 bars at 120 BPM (128 s): four hits a bar in group A, and group B holding a
  // loop over each whole scene, so loops cross many build windows
  const SCENES = 16;
  const source = stemSource({
    a: Array.from({ length: SCENES * 16 }, (_, beat) =>
      timelineEvent(beat * 96, {
        sceneIndex: Math.floor(beat / 16),
        clipEndTick: (Math.floor(beat / 16) + 1) * 1536,
        duration: 48,
        padAddress: beat % 4,
      }),
    ),
    b: Array.from({ length: SCENES }, (_, scene) =>
      timelineEvent(scene * 1536, {
        sceneIndex: scene,
        clipEndTick: (scene + 1) * 1536,
        duration: 1536,
        isLoop: true,
        soundId: 2,
        patternName: 'b01',
      }),
    ),
  });
  source.barsPerScene = new Array(SCENES).fill(4);
  source.ticksPerScene = new Array(SCENES).fill(1536);
  const scenes = buildRenderScenes(source, null, [0, SCENES - 1]);
  const timing = (s: FakeSource) => [s.startedAt, s.stoppedAt, s.loop, s.playbackRate.value];
  const byStart = (a: unknown[], b: unknown[]) =>
    JSON.stringify(a).localeCompare(JSON.stringify(b));

  it('plays the same voices as building them all at once, each built before it sounds, few alive at a time', async () => {
    const { calls, create } = fakeOfflineFactory();
    const rendered = await renderScenesOffline({
      ...source.callbacks,
      scenes,
      bpm: 120,
      automationCurves: curveIndexOf({}),
      sampleRate: 44100,
      tailSec: 4,
      createContext: create,
    });
    expect(rendered?.length).toBe(132 * 44100);
    const context = calls[0].context as FakeOfflineContext;

    // all at once on one graph, as a live player would
    const reference = new FakeAudioContext();
    const bus = reference.createGain() as unknown as AudioNode;
    let start = 0;
    for (const scene of scenes) {
      scheduleNoteEvents(
        reference as unknown as BaseAudioContext,
        {
          ...source.callbacks,
          noteEvents: scene.noteEvents,
          bpm: 120,
          sceneBars: scene.sceneBars,
          sceneStartTick: scene.sceneStartTick,
          automationCurves: curveIndexOf({}),
          mode: 'export',
        },
        { master: bus, fxSendBus: bus },
        start,
        0,
      );
      start += 8;
    }
    // 256 hits, and group B's back-to-back scene loops merged into one held loop
    expect(reference.sources).toHaveLength(SCENES * 16 + 1);
    expect(context.sources.map(timing).sort(byStart)).toEqual(
      reference.sources.map(timing).sort(byStart),
    );

    // built before the render starts, or while it is paused ahead of the voice's start
    const builtLate = context.sources.filter((voice) => {
      const builtAt = context.builtAt.get(voice)!;
      return builtAt > 0 && builtAt >= voice.startedAt![0];
    });
    expect(builtLate).toEqual([]);
    // the render paused along the whole song, and voices long ended were let go
    expect(context.suspensions.length).toBeGreaterThan(50);
    expect(context.suspensions.at(-1)!.time).toBeGreaterThan(120);
    expect(Math.max(...context.suspensions.map((p) => p.connectedSources))).toBeLessThan(20);
  });

  it('gives nothing when no note of the song has a sound, yet renders when only a late one has', async () => {
    const { create } = fakeOfflineFactory();
    // sound 3 exists, the others do not; it is played once, in the last scene
    const withLateNote = scenes.map((scene, k) =>
      k < SCENES - 1
        ? scene
        : {
            ...scene,
            noteEvents: [
              ...scene.noteEvents,
              timelineEvent(scene.sceneStartTick + 1152, {
                sceneIndex: k,
                clipEndTick: scene.sceneStartTick + 1536,
                soundId: 3,
                padAddress: 9,
              }),
            ],
          },
    );
    const request = (picked: typeof scenes) =>
      renderScenesOffline({
        ...source.callbacks,
        getAudioBuffer: (id) => (id === 3 ? fakeBuffer(0.2, 44100, 0.25) : null),
        scenes: picked,
        bpm: 120,
        automationCurves: curveIndexOf({}),
        sampleRate: 44100,
        createContext: create,
      });
    expect(await request(scenes)).toBeNull();
    expect((await request(withLateNote))?.getChannelData(0)[0]).toBe(0.25);
  });
});

describe('stems ZIP written to the chosen file', () => {
  const TARGET = '/home/u/Music/song_stems_dry.zip';
  // The user's own file beside it, named as an older save's temporary was: never touched.
  const USERS_PARTIAL = `${TARGET}.partial`;
  const USERS_BYTES = new TextEncoder().encode('mine');
  /** The temporary the host made beside the chosen file, while there is one. */
  const temporary = () =>
    [...desk.files.keys()].find((p) => p.startsWith('/home/u/Music/.song_stems_dry.zip.tw-'));
  const expectOnlyTheUsersFileBeside = () => {
    expect(temporary()).toBeUndefined();
    expect(desk.files.get(USERS_PARTIAL)).toEqual(USERS_BYTES);
  };
  let desk: FakeDesktop;
  beforeEach(() => {
    desk = installFakeDesktop();
    desk.host.handle('plugin:dialog|save', () => TARGET);
    desk.files.set(USERS_PARTIAL, USERS_BYTES);
  });
  afterEach(() => desk.uninstall());

  // Four scenes, each with its own loudness: sound 1 clips (peak 2.0), the others do not.
  function fourScenes() {
    const hit = (scene: number, soundId: number, group: 'a' | 'b' | 'c') =>
      timelineEvent(scene * 384, {
        sceneIndex: scene,
        soundId,
        clipEndTick: (scene + 1) * 384,
        patternName: `${group}01`,
      });
    return stemSource({
      a: [hit(0, 1, 'a'), hit(1, 2, 'a'), hit(2, 3, 'a'), hit(3, 1, 'a')],
      b: [hit(0, 2, 'b'), hit(1, 3, 'b'), hit(3, 2, 'b')],
      c: [hit(2, 1, 'c')],
    });
  }

  /** The archive's members as the export wrote them before it streamed: all rendered, then evened out. */
  async function heldWhole(source: StemExportSource, chosen: StemExportOptions) {
    const { create } = fakeOfflineFactory();
    const rendered: { path: string; range: string; stem: RenderedStem }[] = [];
    for (const job of planStemJobs(source, chosen)) {
      const stem = await renderGroupWav(
        source,
        job.group,
        { ...chosen, sceneRange: job.sceneRange, sampleRate: job.sampleRate },
        { aborted: false },
        job.padAddress ?? null,
        create,
      );
      if (stem) rendered.push({ path: job.path, range: job.sceneRange.join('-'), stem });
    }
    const smallest = new Map<string, number>();
    for (const { range, stem } of rendered)
      smallest.set(range, Math.min(smallest.get(range) ?? 1, stem.peakProtectionGain));
    return new Map(
      rendered.map(({ path, range, stem }) => {
        scaleWavPcm(stem.wavData, chosen.bitDepth, smallest.get(range)! / stem.peakProtectionGain);
        return [path, createHash('sha256').update(stem.wavData).digest('hex')];
      }),
    );
  }

  /** Python's zipfile on the saved file: the first bad member, and each member's offset and digest. */
  function pythonRead(bytes: Uint8Array) {
    const file = join(mkdtempSync(join(tmpdir(), 'stems-saved-')), 'out.zip');
    writeFileSync(file, bytes);
    const script = [
      'import hashlib, json, sys, zipfile',
      'z = zipfile.ZipFile(sys.argv[1])',
      'files = [[i.filename, i.header_offset, hashlib.sha256(z.read(i)).hexdigest()] for i in z.infolist()]',
      'print(json.dumps({"bad": z.testzip(), "files": files}))',
    ].join('\n');
    return JSON.parse(execFileSync('python3', ['-c', script, file], { encoding: 'utf8' })) as {
      bad: string | null;
      files: [string, number, string][];
    };
  }

  it.each([16, 24] as const)(
    'a %i-bit export split over four scenes holds one file at a time and writes what the whole-archive export wrote',
    async (bitDepth) => {
      const source = fourScenes();
      const chosen = options({
        groups: ['a', 'b', 'c'],
        sceneRange: [0, 3],
        splitByScene: true,
        bitDepth,
      });
      // how much of the file is written each time a render starts
      const { create } = fakeOfflineFactory();
      const writtenAtRender: number[] = [];
      const counting = (channels: number, frames: number, rate: number) => {
        const held = temporary();
        writtenAtRender.push(held ? desk.files.get(held)!.length : -1);
        return create(channels, frames, rate);
      };
      const zip = await exportStemsZip(
        source,
        chosen,
        'song',
        () => {},
        { aborted: false },
        counting,
      );
      // the first pass keeps the gains, no audio: nothing is written yet
      const firstPass = writtenAtRender.length;
      expect(writtenAtRender).toEqual(new Array(firstPass).fill(-1));
      expect(zip!.stems).toHaveLength(firstPass);
      const progress: string[] = [];
      await saveStemsZip(zip!, (done, total, text) => progress.push(`${done}/${total} ${text}`));
      expectOnlyTheUsersFileBeside();

      const saved = pythonRead(desk.files.get(TARGET)!);
      expect(saved.bad).toBeNull();
      const expected = await heldWhole(source, chosen);
      const wavs = saved.files.filter(([name]) => !name.endsWith('/'));
      expect(wavs.map(([name, , digest]) => [name, digest])).toEqual([...expected.entries()]);
      expect(saved.files.map(([name]) => name)).toEqual([
        'Scene_01/',
        'Scene_01/Mix.wav',
        'Scene_01/Group_A.wav',
        'Scene_01/Group_B.wav',
        'Scene_02/',
        'Scene_02/Mix.wav',
        'Scene_02/Group_A.wav',
        'Scene_02/Group_B.wav',
        'Scene_03/',
        'Scene_03/Mix.wav',
        'Scene_03/Group_A.wav',
        'Scene_03/Group_C.wav',
        'Scene_04/',
        'Scene_04/Mix.wav',
        'Scene_04/Group_A.wav',
        'Scene_04/Group_B.wav',
      ]);
      // each file is rendered once more, only after every earlier one is in the file
      const secondPass = writtenAtRender.slice(firstPass);
      expect(secondPass).toHaveLength(wavs.length);
      wavs.forEach(([, offset], k) => expect(secondPass[k]).toBeGreaterThanOrEqual(offset));
      expect(progress).toEqual(wavs.map(([name], k) => `${k}/${wavs.length} Writing ${name}...`));
    },
  );

  it.each([
    [
      'a sound unloaded between the passes',
      (source: StemExportSource) => (source.callbacks.getAudioBuffer = () => null),
      'song_stems_dry.zip was not saved: Scene_02/Mix.wav had sound when it was first rendered and none when it was written',
    ],
    [
      'a cancel while the files are written',
      (_: StemExportSource, abort: { aborted: boolean }) => (abort.aborted = true),
      'The export was cancelled',
    ],
  ])('%s leaves the chosen file as it was and no temporary', async (_, meddle, message) => {
    desk.files.set(TARGET, new Uint8Array([7, 7, 7]));
    const source = fourScenes();
    const abort = { aborted: false };
    const { create } = fakeOfflineFactory();
    const chosen = options({ groups: ['a', 'b'], sceneRange: [0, 3], splitByScene: true });
    const zip = await exportStemsZip(source, chosen, 'song', () => {}, abort, create);
    let written = 0;
    const saving = saveStemsZip(zip!, (done) => {
      written = done;
      // the fourth file of the archive (Scene_02/Mix.wav) goes wrong
      if (done === 3) meddle(source, abort);
    });
    await expect(saving).rejects.toThrow(message);
    expect(written).toBe(3);
    expect(desk.files.get(TARGET)).toEqual(new Uint8Array([7, 7, 7]));
    expectOnlyTheUsersFileBeside();
  });
});
