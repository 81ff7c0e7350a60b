// Figures derived from the document: what is active, what is assigned, and how much
// audio the export would hold against its limit; recomputed only when the samples, the mode
// or the speed change.
import { useMemo } from 'react';
import { TNGE_GUARD_MS } from '../../audio';
import { countsAsAssigned, sampleCost } from './fileList';
import {
  MULTISAMPLE_MAX_ASSIGNED,
  SAMPLE_DURATION_LIMIT,
  SAMPLE_DURATION_LIMIT_DOUBLE_SPEED,
  isListMode,
  modeFileLimit,
} from './initialState';
import { activeFilesOf } from './recovery';
import type { MultisampleFile, MultisampleState } from './types';

export interface MultisampleLimits {
  activeFiles: MultisampleFile[];
  assignedSamples: MultisampleFile[];
  assignedCount: number;
  canAssignMore: boolean;
  totalDuration: number;
  effectiveDuration: number;
  maxDuration: number;
  canAddSample: boolean;
  durationRemaining: number;
  isOverDurationLimit: boolean;
}

export function computeMultisampleLimits(state: MultisampleState): MultisampleLimits {
  const activeFiles = activeFilesOf(state);
  const listMode = isListMode(state.mode);
  const assignedSamples = listMode ? activeFiles.filter(countsAsAssigned) : [];
  const assignedCount = assignedSamples.length;
  const counted = listMode ? assignedSamples : activeFiles;
  const totalDuration = counted.reduce((sum, f) => sum + sampleCost(f), 0);
  const doubleSpeed = state.outputSettings.pitchShiftOctaves > 0;
  const guards = listMode && assignedCount > 1 ? ((assignedCount - 1) * TNGE_GUARD_MS) / 1000 : 0;
  const effectiveDuration = (doubleSpeed ? totalDuration / 2 : totalDuration) + guards;
  const maxDuration = doubleSpeed ? SAMPLE_DURATION_LIMIT_DOUBLE_SPEED : SAMPLE_DURATION_LIMIT;
  return {
    activeFiles,
    assignedSamples,
    assignedCount,
    canAssignMore: assignedCount < MULTISAMPLE_MAX_ASSIGNED,
    totalDuration,
    effectiveDuration,
    maxDuration,
    canAddSample: activeFiles.length < modeFileLimit(state.mode) && effectiveDuration < maxDuration,
    durationRemaining: Math.max(0, maxDuration - effectiveDuration),
    isOverDurationLimit: effectiveDuration > maxDuration,
  };
}

/** Recomputed only when what the figures read changes (not on a rename or a parameter). */
export function useMultisampleLimits(state: MultisampleState): MultisampleLimits {
  const { mode, singleFile, loopFile, pitchedFile, multisampleFiles } = state;
  const { pitchShiftOctaves } = state.outputSettings;
  return useMemo(
    () => computeMultisampleLimits(state),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [mode, singleFile, loopFile, pitchedFile, multisampleFiles, pitchShiftOctaves],
  );
}
