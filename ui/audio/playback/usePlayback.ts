// React binding of the preview player: one player per component, silenced when the
// component goes away.
import { useEffect, useMemo, useState } from 'react';
import { audioContextManager } from './audioContextManager';
import { PreviewPlayer } from './previewPlayer';

export type PlaybackControls = Pick<
  PreviewPlayer,
  | 'play'
  | 'stop'
  | 'playNote'
  | 'releaseNote'
  | 'releaseAllNotes'
  | 'stopAllNotes'
  | 'getActiveNotesCount'
  | 'isPlaying'
  | 'getPlaybackInfo'
  | 'getCurrentPosition'
  | 'updateNoteLoopPoints'
>;

export function usePlayback(): PlaybackControls {
  const [player] = useState(() => new PreviewPlayer(audioContextManager));

  useEffect(
    () => () => {
      player.stop();
      player.stopAllNotes();
    },
    [player],
  );

  return useMemo(
    () => ({
      play: (...args) => player.play(...args),
      stop: () => player.stop(),
      playNote: (...args) => player.playNote(...args),
      releaseNote: (...args) => player.releaseNote(...args),
      releaseAllNotes: () => player.releaseAllNotes(),
      stopAllNotes: () => player.stopAllNotes(),
      getActiveNotesCount: () => player.getActiveNotesCount(),
      isPlaying: () => player.isPlaying(),
      getPlaybackInfo: () => player.getPlaybackInfo(),
      getCurrentPosition: () => player.getCurrentPosition(),
      updateNoteLoopPoints: (...args) => player.updateNoteLoopPoints(...args),
    }),
    [player],
  );
}
