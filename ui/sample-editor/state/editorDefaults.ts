// "Save Current as Default" and "Reset to Factory Defaults": the stored defaults record.
import { clearEditorDefaults, saveEditorDefaults } from '../../core';
import type { EditorDefaults, MultisampleState } from './types';

export function editorDefaultsFrom(state: MultisampleState): EditorDefaults {
  const { outputSettings: o } = state;
  return {
    kitScaleRoot: state.kitScaleRoot,
    kitScaleType: state.kitScaleType,
    kitRootPad: state.kitRootPad,
    attack: state.globalParams.attack,
    release: state.globalParams.release,
    sampleRate: o.sampleRate,
    bitDepth: o.bitDepth,
    channels: o.channels,
    normalize: o.normalize,
    normalizeLevel: o.normalizeLevel,
    pitchShiftOctaves: o.pitchShiftOctaves,
  };
}

/** Stores the current settings for new sessions; the current document is not changed. */
export const saveCurrentAsEditorDefaults = (state: MultisampleState) =>
  saveEditorDefaults(editorDefaultsFrom(state));

export const resetEditorDefaults = () => clearEditorDefaults();
