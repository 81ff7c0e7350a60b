// Which screen the stem splitter shows for the store's state: a split that stopped (the
// program closed, the page loaded again) is a screen of its own, not a failed separation.
import type { StemsError, StemsJob, StemsModelStatus, StemsResult } from './types';

export type SplitterPhase =
  'loading' | 'setup' | 'configure' | 'processing' | 'results' | 'failed' | 'stopped';

export function splitterPhase(state: {
  error: StemsError | null;
  job: StemsJob | null;
  result: StemsResult | null;
  modelStatus: StemsModelStatus | null;
  /** Packs present. */
  installed: number;
}): SplitterPhase {
  if (state.error) return state.error.stage === 'interrupted' ? 'stopped' : 'failed';
  if (state.job) return 'processing';
  if (state.result) return 'results';
  if (!state.modelStatus) return 'loading';
  return state.installed > 0 ? 'configure' : 'setup';
}
