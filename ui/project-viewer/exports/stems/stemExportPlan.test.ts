// What the bounce dialog's choices ask the export for: one pad's WAV or the stems archive.
import { describe, expect, it } from 'vitest';
import { timelineEvent } from '../../testing/timelineEvent';
import type { StemExportSource } from './renderScenes';
import {
  canExportStems,
  FIRST_CHOICES,
  padFileBase,
  padTitle,
  stemExportPlan,
  type KeptChoices,
  type StemExportChoices,
} from './stemExportPlan';

// Pad 3 of group B plays sound 5, recorded at 22,050 Hz; sound 6 (pad 4) at an unusable rate.
const rates: Record<number, number> = { 5: 22050, 6: 1000 };
const source = {
  noteEventsByGroup: {
    b: [
      timelineEvent(0, { padAddress: 2, soundId: 5 }),
      timelineEvent(0, { padAddress: 3, soundId: 6 }),
    ],
  },
  callbacks: { getNativeSampleRate: (id: number) => rates[id] ?? null },
} as unknown as StemExportSource;

const choices = (kept: Partial<KeptChoices> = {}, rest: Partial<StemExportChoices> = {}) => ({
  kept: { ...FIRST_CHOICES, ...kept },
  groups: ['d', 'a'] as const,
  mix: true,
  start: 2,
  end: 3,
  ...rest,
});

describe('the stems archive', () => {
  it('takes the ticked groups in group order, scenes from 0, and the mix', () => {
    const plan = stemExportPlan(
      choices({ bitDepth: '24', rate: '48000', wet: true }),
      source,
      'P',
      null,
    );
    expect(plan).toEqual({
      kind: 'zip',
      options: {
        groups: ['a', 'd'],
        includeMix: true,
        sceneRange: [1, 2],
        includeEffects: true,
        bitDepth: 24,
        sampleRate: 48000,
        exportMode: 'group',
        splitByScene: false,
        useSourceSampleRate: false,
      },
      stemCount: 3,
    });
  });

  it.each([
    ['group stems with the mix', {}, true, 3],
    ['group stems without it', {}, false, 2],
    // pad tracks have no mix, whatever the box said before the switch
    ['pad tracks', { exportMode: 'pad' }, true, 2],
  ] as const)('counts %s', (_, kept, mix, count) => {
    const plan = stemExportPlan(choices(kept, { mix }), source, 'P', null);
    expect(plan.kind === 'zip' && [plan.options.includeMix, plan.stemCount]).toEqual([
      count === 3,
      count,
    ]);
  });

  it('asks for each sample’s own rate with Source, at 44.1 kHz for the rest', () => {
    const plan = stemExportPlan(choices({ rate: 'source' }), source, 'P', null);
    expect(
      plan.kind === 'zip' && [plan.options.useSourceSampleRate, plan.options.sampleRate],
    ).toEqual([true, 44100]);
  });

  it.each([
    ['a group ticked', { groups: ['a'], mix: false }, {}, true],
    ['only the mix', { groups: [], mix: true }, {}, true],
    ['nothing', { groups: [], mix: false }, {}, false],
    // pad tracks take no mix: the mix alone exports nothing
    ['only the mix in pad tracks', { groups: [], mix: true }, { exportMode: 'pad' }, false],
  ] as const)('can export with %s: %s', (_, rest, kept, can) => {
    expect(canExportStems(choices(kept, rest))).toBe(can);
  });
});

describe('one pad’s WAV', () => {
  const pad = { group: 'b' as const, padIndex: 2, soundName: 'Kick 01/2' };

  it.each([
    ['its sample’s rate with Source', pad, 'source', 22050],
    ['the chosen rate otherwise', pad, '48000', 48000],
    // a sample whose rate is outside what a WAV of ours carries falls back to 44.1 kHz
    ['44.1 kHz for an unusable source rate', { ...pad, padIndex: 3 }, 'source', 44100],
    ['44.1 kHz for a pad with no notes', { ...pad, padIndex: 9 }, 'source', 44100],
  ] as const)('renders at %s', (_, which, rate, expected) => {
    const plan = stemExportPlan(choices({ rate }), source, 'P', which);
    expect(plan.kind === 'pad' && plan.options.sampleRate).toBe(expected);
  });

  it('is named by project, group, pad and sound in file-name characters', () => {
    expect(padFileBase('Beat: One', pad)).toBe('Beat__One_B_Pad3_Kick_01_2');
    expect(padFileBase('', { group: 'a', padIndex: 0 })).toBe('Project_A_Pad1_Unknown');
    expect(padTitle(pad)).toBe('Group B — Pad 3 (Kick 01/2)');
    expect(padTitle({ group: 'd', padIndex: 11 })).toBe('Group D — Pad 12');
  });
});
