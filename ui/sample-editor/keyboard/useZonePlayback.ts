// Plays the sample zone under a key: one voice per held key, pitched by its distance from the
// root, with playheads on the sample's row waveform while it sounds.
import { useCallback, useEffect, useRef } from 'react';
import { usePlayback } from '../../audio';
import { appAnalytics } from '../../core';
import { useEditorDispatch, useEditorReader } from '../state/MultisampleProvider';
import type { WaveformDisplayHandle } from '../../waveform';
import { type ZoneVoice, releaseTail, voicePosition, zoneVoice } from './zoneVoice';

interface Sounding {
  noteId: string;
  voice: ZoneVoice;
  startedAt: number;
  releasedAt: number | null;
  releaseSeconds: number;
}

const PREVIEW_EVENT_GAP_MS = 10_000;

/** Draws one frame of playheads on the registered rows; true while anything still sounds. */
function stepPlayheads(
  sounding: Map<number, Sounding>,
  rows: Map<number, WaveformDisplayHandle>,
  now: number,
): boolean {
  const marks = new Map<number, { position: number; opacity: number }[]>();
  for (const [key, note] of sounding) {
    const elapsed = now - note.startedAt;
    let opacity = 1;
    if (note.releasedAt !== null) {
      const fade = (now - note.releasedAt) / note.releaseSeconds;
      if (fade >= 1) {
        sounding.delete(key);
        continue;
      }
      opacity = 1 - fade;
    } else if (!note.voice.loop && note.voice.start + elapsed * note.voice.rate >= note.voice.end) {
      sounding.delete(key);
      continue;
    }
    const list = marks.get(note.voice.fileIndex) ?? [];
    list.push({ position: voicePosition(note.voice, elapsed), opacity });
    marks.set(note.voice.fileIndex, list);
  }
  for (const [index, handle] of rows) handle.updatePlayhead(marks.get(index) ?? null);
  return sounding.size > 0;
}

export function useZonePlayback() {
  const dispatch = useEditorDispatch();
  const read = useEditorReader();
  const { playNote, releaseNote } = usePlayback();
  const sounding = useRef(new Map<number, Sounding>());
  const rows = useRef(new Map<number, WaveformDisplayHandle>());
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const lastPreviewEvent = useRef(0);
  const frame = useRef<number | null>(null);

  const later = useCallback((seconds: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, seconds * 1000);
    timers.current.add(timer);
  }, []);

  const animate = useCallback(() => {
    if (frame.current !== null || typeof requestAnimationFrame !== 'function') return;
    const step = () => {
      frame.current = null;
      if (stepPlayheads(sounding.current, rows.current, performance.now() / 1000))
        frame.current = requestAnimationFrame(step);
    };
    frame.current = requestAnimationFrame(step);
  }, []);

  const handleKeyClick = useCallback(
    (note: number) => {
      const { state: current, zoneMap: map } = read();
      const voice = zoneVoice(current, map.get(note));
      if (!voice) return;
      const { pan, attack, release } = current.globalParams;
      const noteId = `mse-${note}-${Date.now()}`;
      dispatch({ type: 'START_PLAYING_FILE', payload: voice.fileIndex });
      void playNote(voice.buffer, noteId, {
        playbackRate: voice.rate,
        startTime: voice.start,
        ...(voice.loop
          ? { loopEnabled: true, loopStart: voice.loop.start, loopEnd: voice.loop.end }
          : { duration: voice.end - voice.start }),
        amplitude: voice.amplitude,
        pan,
        attack,
        release,
      });
      sounding.current.set(note, {
        noteId,
        voice,
        startedAt: performance.now() / 1000,
        releasedAt: null,
        releaseSeconds: releaseTail(release),
      });
      if (!voice.loop) {
        later((voice.end - voice.start) / voice.rate, () => {
          if (sounding.current.get(note)?.noteId === noteId) sounding.current.delete(note);
          dispatch({ type: 'STOP_PLAYING_FILE', payload: voice.fileIndex });
        });
      }
      animate();
      const now = Date.now();
      if (now - lastPreviewEvent.current >= PREVIEW_EVENT_GAP_MS) {
        lastPreviewEvent.current = now;
        void appAnalytics.trackSamplePreviewed({ source: 'keyboard' });
      }
    },
    [dispatch, read, playNote, later, animate],
  );

  const handleKeyRelease = useCallback(
    (note: number) => {
      const held = sounding.current.get(note);
      if (!held || held.releasedAt !== null) return;
      releaseNote(held.noteId);
      held.releasedAt = performance.now() / 1000;
      later(held.releaseSeconds, () =>
        dispatch({ type: 'STOP_PLAYING_FILE', payload: held.voice.fileIndex }),
      );
      animate();
    },
    [dispatch, releaseNote, later, animate],
  );

  const handleWaveformRef = useCallback((index: number, handle: WaveformDisplayHandle | null) => {
    if (handle) rows.current.set(index, handle);
    else rows.current.delete(index);
  }, []);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, []);

  return { handleKeyClick, handleKeyRelease, handleWaveformRef };
}
