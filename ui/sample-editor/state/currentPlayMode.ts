// The play mode the document plays and exports with: the one set by the user, else the mode's own.
import type { PlayMode } from '../../audio';
import type { MultisampleState } from './types';

export function currentPlayMode(state: MultisampleState): PlayMode {
  const { playMode, legato } = state.globalParams;
  if (playMode) return playMode;
  switch (state.mode) {
    case 'single':
    case 'kit':
      return 'oneshot';
    case 'loop':
      return 'loop';
    case 'pitched':
      return legato ? 'legato' : 'key';
    case 'multisample':
      return 'key';
  }
}
