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
