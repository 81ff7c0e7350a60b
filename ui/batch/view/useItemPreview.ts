// The item editor's two previews (the selection once, or looping) with a playhead drawn on the
// waveform's top layer each display frame, so the waveform itself is not redrawn while it plays.
import { useCallback, useEffect, useRef, useState } from 'react';
import { stopAllPlayback, usePlayback } from '../../audio';
import { loopRange, playheadFrame, type MarkerFrames } from '../../waveform';
import type { BatchSettings } from '../state/types';

export type PreviewKind = 'play' | 'loop';

interface Running {
  kind: PreviewKind;
  id: string;
  startedAt: number;
  from: number;
}

export function useItemPreview(
  audio: AudioBuffer | null,
  markers: MarkerFrames,
  settings: BatchSettings,
  drawPlayhead: (frame: number | null) => void,
) {
  const playback = usePlayback();
  const [running, setRunning] = useState<Running | null>(null);
  const rate = audio?.sampleRate ?? 44100;
  // The close path reads the note to release without waiting for a render.
  const runningRef = useRef<Running | null>(null);

  const stop = useCallback(() => {
    const current = runningRef.current;
    if (current) playback.releaseNote(current.id);
    runningRef.current = null;
    setRunning(null);
    drawPlayhead(null);
  }, [playback, drawPlayhead]);

  const play = useCallback(
    async (kind: PreviewKind) => {
      if (!audio) return;
      const current = runningRef.current;
      if (current?.kind === kind) return stop();
      if (current) stop();
      stopAllPlayback();
      const looped = kind === 'loop';
      const loop = loopRange(markers);
      const id = `batch-editor-${Date.now()}`;
      try {
        await playback.playNote(audio, id, {
          startTime: markers.start / rate,
          duration: looped ? undefined : (markers.end - markers.start) / rate,
          attack: settings.envelopeAttack ?? 0,
          release: settings.envelopeRelease ?? 255,
          pan: settings.pan ?? 0,
          loopEnabled: looped,
          loopStart: loop.start / rate,
          loopEnd: loop.end / rate,
        });
        const started = { kind, id, startedAt: performance.now(), from: markers.start };
        runningRef.current = started;
        setRunning(started);
      } catch (error) {
        console.error(looped ? 'Error playing loop:' : 'Error playing selection:', error);
        runningRef.current = null;
        setRunning(null);
        drawPlayhead(null);
      }
    },
    [audio, markers, rate, settings, playback, stop, drawPlayhead],
  );

  useEffect(() => {
    if (!running) return undefined;
    let frame = 0;
    const tick = () => {
      const elapsed = (performance.now() - running.startedAt) / 1000;
      const loop = running.kind === 'loop' ? loopRange(markers) : null;
      const at = playheadFrame(running.from, elapsed, rate, markers.end, loop);
      if (at === null) {
        // The selection has played out: the buttons read "Play" again.
        runningRef.current = null;
        setRunning(null);
        drawPlayhead(null);
        return;
      }
      drawPlayhead(at);
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [running, markers, rate, drawPlayhead]);

  // Moving markers while a loop sounds moves the sounding note's loop with them.
  const loop = loopRange(markers);
  useEffect(() => {
    if (running?.kind === 'loop') {
      playback.updateNoteLoopPoints(running.id, loop.start / rate, loop.end / rate);
    }
  }, [running, loop.start, loop.end, rate, playback]);

  // Closing the editor releases the sounding note (the latest stop: zooming makes a new one).
  const stopRef = useRef(stop);
  useEffect(() => {
    stopRef.current = stop;
  }, [stop]);
  useEffect(() => () => stopRef.current(), []);

  return { playing: running?.kind ?? null, play, stop };
}
