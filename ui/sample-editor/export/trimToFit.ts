// "Trim to fit": shortens the end of the sample that pushes the document over the device's
// time limit, by the excess in real seconds of audio (twice the excess with "2x Speed").
import { computeMultisampleLimits } from '../state/useMultisampleLimits';
import type { MultisampleAction, MultisampleFile, MultisampleState } from '../state/types';

export function trimToFitAction(state: MultisampleState): MultisampleAction | null {
  if (state.mode === 'kit') return null;
  const { effectiveDuration, maxDuration } = computeMultisampleLimits(state);
  const excess = effectiveDuration - maxDuration;
  if (!(excess > 0)) return null;
  const seconds = state.outputSettings.pitchShiftOctaves === 1 ? excess * 2 : excess;
  const shorten = (file: MultisampleFile) => {
    const start = file.inPoint || 0;
    const end = file.outPoint || file.duration;
    return Math.max(start, end - seconds);
  };
  if (state.mode === 'multisample') {
    let index = -1;
    state.multisampleFiles.forEach((f, i) => {
      if (f.isLoaded && f.assigned !== false) index = i;
    });
    if (index < 0) return null;
    return {
      type: 'UPDATE_FILE',
      payload: { index, updates: { outPoint: shorten(state.multisampleFiles[index]) } },
    };
  }
  const file =
    state.mode === 'single'
      ? state.singleFile
      : state.mode === 'loop'
        ? state.loopFile
        : state.pitchedFile;
  if (!file) return null;
  return { type: 'UPDATE_FILE', payload: { updates: { outPoint: shorten(file) } } };
}
