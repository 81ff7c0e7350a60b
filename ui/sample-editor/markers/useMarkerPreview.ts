// The marker editor's preview: the selection or the loop played through the shared playback,
// a playhead drawn on its own layer each frame (fading out after a stop), and the loop points
// followed while the loop sounds.
import { useCallback, useEffect, useState } from 'react';
import { stopAllPlayback, usePlayback } from '../../audio';
import { previewBufferFor } from '../dsp/useAudioProcessing';
import type { OutputSettings } from '../state/types';
import { loopRange, playheadFrame, type MarkerFrames } from '../../waveform';
import { playheadFadeMs, previewNoteOptions, type PreviewVoice } from './markerPreview';

type Playing = null | {
  kind: 'selection' | 'loop';
  id: string;
  startedAt: number;
  fromFrame: number;
};

export interface MarkerPreviewOptions extends PreviewVoice {
  audioBuffer: AudioBuffer | null;
  markers: MarkerFrames;
  rate: number;
  /** The export settings the preview should sound like. */
  outputSettings?: Pick<OutputSettings, 'sampleRate' | 'bitDepth'>;
  drawPlayhead(frame: number | null, alpha?: number): void;
}

export function useMarkerPreview(options: MarkerPreviewOptions) {
  const { audioBuffer, markers, rate, outputSettings, drawPlayhead } = options;
  const { globalAttack, globalRelease, globalPan } = options;
  const [playing, setPlaying] = useState<Playing>(null);
  const playback = usePlayback();

  useEffect(() => {
    if (!playing) return;
    let raf = 0;
    const tick = () => {
      const elapsed = (performance.now() - playing.startedAt) / 1000;
      const loop = playing.kind === 'loop' ? loopRange(markers) : null;
      const frame = playheadFrame(playing.fromFrame, elapsed, rate, markers.end, loop);
      if (frame === null) {
        drawPlayhead(null);
        setPlaying(null);
        return;
      }
      drawPlayhead(frame);
      raf = requestAnimationFrame(tick);
    };
    raf = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(raf);
  }, [playing, markers, rate, drawPlayhead]);

  const stop = useCallback(() => {
    if (!playing) return;
    playback.releaseNote(playing.id);
    setPlaying(null);
    const fade = playheadFadeMs(globalRelease);
    const started = performance.now();
    const frame = playing.fromFrame;
    const step = () => {
      const left = 1 - (performance.now() - started) / fade;
      drawPlayhead(left > 0 ? frame : null, Math.max(0, left));
      if (left > 0) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }, [playing, playback, globalRelease, drawPlayhead]);

  const play = useCallback(
    async (kind: 'selection' | 'loop') => {
      if (!audioBuffer) return;
      if (playing?.kind === kind) return stop();
      if (playing) stop();
      stopAllPlayback();
      const id = `sample-editor-${Date.now()}`;
      try {
        const buffer = outputSettings
          ? ((await previewBufferFor(audioBuffer, outputSettings)) as AudioBuffer)
          : audioBuffer;
        await playback.playNote(
          buffer,
          id,
          previewNoteOptions(markers, rate, kind, { globalAttack, globalRelease, globalPan }),
        );
        setPlaying({ kind, id, startedAt: performance.now(), fromFrame: markers.start });
      } catch (error) {
        console.error(kind === 'loop' ? 'Error playing loop:' : 'Error playing selection:', error);
        setPlaying(null);
      }
    },
    [
      audioBuffer,
      playing,
      stop,
      markers,
      rate,
      playback,
      outputSettings,
      globalPan,
      globalAttack,
      globalRelease,
    ],
  );

  useEffect(() => {
    if (playing?.kind === 'loop' && markers.loopEnabled) {
      playback.updateNoteLoopPoints(playing.id, markers.loopStart / rate, markers.loopEnd / rate);
    }
  }, [playing, markers.loopEnabled, markers.loopStart, markers.loopEnd, playback, rate]);

  /** Silences the preview at once, with no fade: the dialog is going away. */
  const silence = useCallback(() => {
    if (playing) playback.releaseNote(playing.id);
    setPlaying(null);
    drawPlayhead(null);
  }, [playing, playback, drawPlayhead]);

  return { playingKind: playing?.kind ?? null, play, silence };
}
