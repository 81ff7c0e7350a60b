// The project player's voice rules rendered offline by the browser's Web Audio: the same
// scene graph the viewer plays and the stem exports render with.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBrowser, collectPageErrors, type BrowserSession } from '../support/browser';
import { bundleForPage } from '../support/bundle';
import { serveProbePage } from '../support/probePage';
import type { StaticServer } from '../support/staticServer';

type Probe = {
  cutLevel(mode: 'oneshot' | 'key'): Promise<number>;
  chokeLevels(): Promise<{ sameGroup: number; otherGroup: number }>;
  twoGroupLevel(mode: 'playback' | 'export'): Promise<number>;
  attackShape(): Promise<{ early: number; middle: number; held: number }>;
  liveLoopSplit(): Promise<{ voices: number; onsets: number[] }>;
  composite(): Promise<{ seconds: number; direct: number[]; played: number[] }>;
  effects(): Promise<{ label: string; finite: boolean; difference: number }[]>;
};
declare const viewerAudioProbe: Probe;

describe('project player offline renders', () => {
  let session: BrowserSession;
  let probe: StaticServer;
  let run: <T>(body: () => Promise<T>) => Promise<T>;
  let errors: string[];

  beforeAll(async () => {
    session = await startBrowser();
    probe = await serveProbePage({
      'probe.js': bundleForPage('e2e/browser/fixtures/viewerAudioProbe.ts', [
        '--define:process.env.NODE_ENV="production"',
        '--define:import.meta.env={"MODE":"production","DEV":false,"PROD":true}',
        '--loader:.svg=dataurl',
        '--loader:.css=empty',
        '--log-level=error',
      ]),
    });
    const tab = await session.newPage();
    errors = collectPageErrors(tab);
    await tab.goto(`${probe.url}/`, { waitUntil: 'load' });
    run = (body) => tab.evaluate(body);
  }, 120_000);

  afterAll(async () => {
    await probe?.close();
    await session?.close();
  });

  it('cuts a one-shot at the next note of its pad, but lets a key note last its duration', async () => {
    // 0.5 and 0.25 in phase: after tick 48 a one-shot leaves 0.25, key notes sum to 0.75
    expect(await run(() => viewerAudioProbe.cutLevel('oneshot'))).toBeCloseTo(0.25, 2);
    expect(await run(() => viewerAudioProbe.cutLevel('key'))).toBeCloseTo(0.75, 2);
  });

  it('chokes within one group only', async () => {
    const levels = await run(() => viewerAudioProbe.chokeLevels());
    expect(levels.sameGroup).toBeCloseTo(0.25, 2);
    expect(levels.otherGroup).toBeCloseTo(0.75, 2);
  });

  it('scales two groups by 1/√2 when playing and not when exporting', async () => {
    expect(await run(() => viewerAudioProbe.twoGroupLevel('playback'))).toBeCloseTo(
      1 / Math.SQRT2,
      2,
    );
    expect(await run(() => viewerAudioProbe.twoGroupLevel('export'))).toBeCloseTo(1, 2);
  });

  it('ramps an attack of 127 over 0.495 s', async () => {
    const { early, middle, held } = await run(() => viewerAudioProbe.attackShape());
    expect(held).toBeCloseTo(0.5, 2);
    expect(early / held).toBeLessThan(0.2);
    expect(middle / held).toBeGreaterThan(0.4);
    expect(middle / held).toBeLessThan(0.6);
  });

  it('plays a live loop as one voice across bars, restarting its region at a Pitch change', async () => {
    const { voices, onsets } = await run(() => viewerAudioProbe.liveLoopSplit());
    expect(voices).toBe(2);
    // one pass of the 0.3 s sound every 0.3 s through the bar line at 2 s (no restart there),
    // then from 4 s a new voice from the region's start, 5 semitones up: a pass every 0.3 / r
    const rate = 2 ** (5 / 12);
    const expected = [
      ...Array.from({ length: 14 }, (_, k) => k * 0.3),
      ...Array.from({ length: 9 }, (_, k) => 4 + (k * 0.3) / rate),
    ];
    expect(onsets).toHaveLength(expected.length);
    onsets.forEach((time, k) =>
      expect(Math.abs(time - expected[k]), `onset ${k}`).toBeLessThan(2e-3),
    );
  });

  it('soft-clips a composite sum of 1.5 to tanh(1.5) and plays the composite unchanged', async () => {
    const { seconds, direct, played } = await run(() => viewerAudioProbe.composite());
    expect(seconds).toBe(2);
    const expected = [0.75, Math.tanh(1.5), 0.75, 0];
    for (const samples of [direct, played])
      samples.forEach((value, k) => expect(value, `sample ${k}`).toBeCloseTo(expected[k], 6));
  });

  it('builds every effect chain with finite output that differs from the dry mix', async () => {
    const results = await run(() => viewerAudioProbe.effects());
    expect(results.map((r) => r.label)).toEqual([
      'DLY',
      'RVB',
      'DST',
      'CHO',
      'FLT',
      'CMP',
      'PHA',
      'DIM',
    ]);
    for (const result of results) {
      expect(result.finite, result.label).toBe(true);
      expect(result.difference, result.label).toBeGreaterThan(1e-3);
    }
    expect(errors).toEqual([]);
  }, 60_000);
});
