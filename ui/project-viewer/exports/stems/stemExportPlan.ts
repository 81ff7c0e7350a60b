// What the bounce dialog's choices ask for: one pad's WAV (its file name and rate) or the
// stems archive (which groups, the mix, the scene range, format and effect).
import { GROUP_LETTERS, type GroupLetter } from '../../../project-codec';
import type { StemExportSource } from './renderScenes';
import type { WavBitDepth } from './renderedWav';
import { isUsableSourceRate, sanitizeFileStem, type StemExportOptions } from './stemsZip';

export type RateChoice = 'source' | '44100' | '48000';

/** Choices kept from one opening to the next while the timeline stays open. */
export interface KeptChoices {
  exportMode: 'group' | 'pad';
  split: boolean;
  wet: boolean;
  bitDepth: '16' | '24';
  rate: RateChoice;
}

export const FIRST_CHOICES: KeptChoices = {
  exportMode: 'group',
  split: false,
  wet: false,
  bitDepth: '16',
  rate: '44100',
};

export interface PreselectedPad {
  group: GroupLetter;
  padIndex: number;
  soundName?: string;
}

export interface StemExportChoices {
  kept: KeptChoices;
  groups: readonly GroupLetter[];
  mix: boolean;
  /** Scenes counted from 1, both ends included. */
  start: number;
  end: number;
}

export type StemExportPlan =
  | {
      kind: 'pad';
      pad: PreselectedPad;
      baseName: string;
      options: {
        sceneRange: [number, number];
        includeEffects: boolean;
        bitDepth: WavBitDepth;
        sampleRate: number;
      };
    }
  | { kind: 'zip'; options: StemExportOptions; stemCount: number };

/** Whether Export can start: a group is ticked, or the mix is (not in pad tracks). */
export function canExportStems({ kept, groups, mix }: StemExportChoices): boolean {
  return groups.length > 0 || (kept.exportMode !== 'pad' && mix);
}

export function stemExportPlan(
  choices: StemExportChoices,
  source: StemExportSource,
  projectName: string,
  pad: PreselectedPad | null | undefined,
): StemExportPlan {
  const { kept, groups, mix, start, end } = choices;
  const sampleRate = kept.rate === '48000' ? 48000 : 44100;
  const bitDepth = kept.bitDepth === '24' ? 24 : 16;
  const sceneRange: [number, number] = [start - 1, end - 1];
  if (pad) {
    const soundId =
      source.noteEventsByGroup[pad.group]?.find((e) => e.padAddress === pad.padIndex)?.soundId ?? 0;
    const native = soundId > 0 ? source.callbacks.getNativeSampleRate(soundId) : null;
    return {
      kind: 'pad',
      pad,
      baseName: padFileBase(projectName, pad),
      options: {
        sceneRange,
        includeEffects: kept.wet,
        bitDepth,
        sampleRate: kept.rate === 'source' && isUsableSourceRate(native) ? native : sampleRate,
      },
    };
  }
  const padMode = kept.exportMode === 'pad';
  const picked = GROUP_LETTERS.filter((g) => groups.includes(g));
  const includeMix = !padMode && mix;
  return {
    kind: 'zip',
    options: {
      groups: picked,
      includeMix,
      sceneRange,
      includeEffects: kept.wet,
      bitDepth,
      sampleRate,
      exportMode: kept.exportMode,
      splitByScene: kept.split,
      useSourceSampleRate: kept.rate === 'source',
    },
    stemCount: picked.length + (includeMix ? 1 : 0),
  };
}

/** "<project>_<GROUP>_Pad<n>_<sound>", each part kept to file-name characters. */
export function padFileBase(projectName: string, pad: PreselectedPad): string {
  const project = sanitizeFileStem(projectName) || 'Project';
  const sound = sanitizeFileStem(pad.soundName ?? '') || 'Unknown';
  return `${project}_${pad.group.toUpperCase()}_Pad${pad.padIndex + 1}_${sound}`;
}

/** "Group A — Pad 3 (Kick)". */
export function padTitle(pad: PreselectedPad): string {
  const sound = pad.soundName ? ` (${pad.soundName})` : '';
  return `Group ${pad.group.toUpperCase()} — Pad ${pad.padIndex + 1}${sound}`;
}
