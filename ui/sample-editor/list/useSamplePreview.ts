// Plays one sample as it will sound after export, one preview at a time, and runs its
// playhead on the sample's waveform; used by the list rows and the single-sample view.
import { useLatest } from '../../core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { stopAllPlayback, usePlayback } from '../../audio';
import { previewBufferFor } from '../dsp/useAudioProcessing';
import { useEditorReader, useEditorSelector } from '../state/MultisampleProvider';
import type { MultisampleFile } from '../state/types';
import type { WaveformDisplayHandle } from '../../waveform';

interface Playing {
  key: number;
  loop: boolean;
  file: MultisampleFile;
  rate: number;
  startedAt: number;
}

/** Where the playhead is after `elapsed` seconds: wrapping in a loop, null past the end. */
export function previewPosition(
  file: Pick<MultisampleFile, 'inPoint' | 'outPoint' | 'loopStart' | 'loopEnd'>,
  loop: boolean,
  rate: number,
  elapsed: number,
): number | null {
  const position = file.inPoint + elapsed * rate;
  if (!loop) return position >= file.outPoint ? null : position;
  const [from, to] = loopBounds(file);
  if (position < to || to <= from) return position;
  return from + ((position - from) % (to - from));
}

export const loopBounds = (
  f: Pick<MultisampleFile, 'inPoint' | 'outPoint' | 'loopStart' | 'loopEnd'>,
) => (f.loopEnd > f.loopStart ? [f.loopStart, f.loopEnd] : [f.inPoint, f.outPoint]);

export function useSamplePreview(idPrefix: string) {
  const read = useEditorReader();
  const { sampleRate, bitDepth } = useEditorSelector((v) => ({
    sampleRate: v.state.outputSettings.sampleRate,
    bitDepth: v.state.outputSettings.bitDepth,
  }));
  const { playNote, stopAllNotes } = usePlayback();
  const [playing, setPlaying] = useState<Playing | null>(null);
  const count = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const frame = useRef<number | null>(null);
  const handles = useRef(new Map<number, WaveformDisplayHandle>());
  const latest = useLatest({ playing });

  const clearTimers = () => {
    if (timer.current) clearTimeout(timer.current);
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    timer.current = null;
    frame.current = null;
  };

  const stop = useCallback(() => {
    clearTimers();
    const current = latest.current.playing;
    if (current) handles.current.get(current.key)?.updatePlayhead(null);
    stopAllPlayback();
    stopAllNotes();
    setPlaying(null);
  }, [stopAllNotes, latest]);

  const start = useCallback(
    async (key: number, file: MultisampleFile, loop: boolean) => {
      stop();
      if (!file.audioBuffer) return;
      const { outputSettings, globalParams } = read().state;
      const buffer = (await previewBufferFor(file.audioBuffer, outputSettings)) as AudioBuffer;
      const rate = outputSettings.pitchShiftOctaves > 0 ? 2 : 1;
      const [loopStart, loopEnd] = loopBounds(file);
      const id = `${idPrefix}${++count.current}`;
      await playNote(buffer, id, {
        playbackRate: rate,
        startTime: file.inPoint,
        duration: Math.max(0, file.outPoint - file.inPoint),
        pan: globalParams.pan,
        attack: globalParams.attack,
        release: globalParams.release,
        loopEnabled: loop,
        loopStart,
        loopEnd,
      });
      const now = { key, loop, file, rate, startedAt: performance.now() };
      setPlaying(now);
      if (!loop) {
        const ms = ((file.outPoint - file.inPoint) / rate) * 1000 + 100;
        timer.current = setTimeout(() => {
          handles.current.get(key)?.updatePlayhead(null);
          setPlaying((p) => (p === now ? null : p));
        }, ms);
      }
      const step = () => {
        const elapsed = (performance.now() - now.startedAt) / 1000;
        const position = previewPosition(file, loop, rate, elapsed);
        const handle = handles.current.get(key);
        if (position === null) return handle?.updatePlayhead(null);
        handle?.updatePlayhead([{ position, opacity: 1 }]);
        frame.current = requestAnimationFrame(step);
      };
      frame.current = requestAnimationFrame(step);
    },
    [idPrefix, playNote, stop, read],
  );

  const toggle = (key: number, file: MultisampleFile, loop: boolean) => {
    if (playing && playing.key === key && playing.loop === loop) stop();
    else void start(key, file, loop);
  };

  // A running preview follows a change of the export rate or depth, so it sounds as saved.
  const output = useRef({ sampleRate, bitDepth });
  useEffect(() => {
    const before = output.current;
    output.current = { sampleRate, bitDepth };
    const current = latest.current.playing;
    if (!current || (before.sampleRate === sampleRate && before.bitDepth === bitDepth)) return;
    const restart = setTimeout(() => void start(current.key, current.file, current.loop), 0);
    return () => clearTimeout(restart);
  }, [sampleRate, bitDepth, start, latest]);

  useEffect(() => () => clearTimers(), []);

  const setHandle = useCallback((key: number, handle: WaveformDisplayHandle | null) => {
    if (handle) handles.current.set(key, handle);
    else handles.current.delete(key);
  }, []);

  return { playing, start, stop, toggle, setHandle };
}
