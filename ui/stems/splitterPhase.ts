// Which screen the stem splitter shows for the store's state, and the words each screen gives
// the help panel and screen readers: a split that stopped (the program closed, the page loaded
// again) is its own screen, not a failure of the separation.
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

/** Per screen: what screen readers hear when it shows, and its help's title and text. */
export const PHASE_TEXT: Record<
  Exclude<SplitterPhase, 'loading'>,
  { announced: string; title: string; help: string }
> = {
  setup: {
    announced: 'One-time setup required',
    title: 'Download a Splitter Pack',
    help: 'Choose a 4-stem or 6-stem splitter pack, read its licence and download it. Once installed, splitting runs offline on this device. You can also import a compatible pack file.',
  },
  configure: {
    announced: 'Choose a source file',
    title: 'Choose a Source',
    help: 'Pick a song to split. Drag the waveform markers to separate just part of the track. With the markers at the ends the whole song is separated. Choose 16 or 24 bit output. EP devices accept both.',
  },
  processing: {
    announced: 'Separation started',
    title: 'Separating',
    help: 'Splitting on this device. A full song usually takes one to a few minutes on a computer, and longer on a phone or tablet. You can leave this tool and it keeps going in the background.',
  },
  results: {
    announced: 'Stems ready',
    title: 'Stems Ready',
    help: 'Preview each stem, then open one in the editor, send it to a project or export it. Tick several and use the bar at the bottom to act on them together.',
  },
  failed: {
    announced: 'Separation failed',
    title: 'Separation Failed',
    help: 'Something went wrong during separation. Check the message and try again, or choose a different source file.',
  },
  stopped: {
    announced: 'Split stopped',
    title: 'Split Stopped',
    help: 'The split stopped before it finished, so it left no stems. The message says why. Nothing is wrong with the song: split it again from the start, or choose a different file.',
  },
};
