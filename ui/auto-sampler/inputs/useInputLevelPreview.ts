// The live level of the chosen input before recording: a silent graph from the input through
// a gain to an analyser, read once per frame. Every start and stop bumps a generation, so
// only the latest start may finish and a superseded start closes what it opened.
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';
import { audioContextManager, errorNameOf } from '../../audio';
import { sessionLog } from '../../core';
import {
  audioConstraints,
  createLevelAnalyser,
  disconnectQuietly,
  isLoopbackInput,
  stopTracks,
} from './audioStream';

/** Root mean square of 8-bit time-domain data around 128, capped at 1. */
export function rmsLevel(bytes: Uint8Array): number {
  let sum = 0;
  for (const b of bytes) {
    const v = (b - 128) / 128;
    sum += v * v;
  }
  return Math.min(1, Math.sqrt(sum / bytes.length));
}

export interface InputLevelPreview {
  level: number;
  isActive: boolean;
  error: Error | null;
  startPreview(deviceId: string): Promise<void>;
  stopPreview(): void;
  setPreviewGain(gain: number): void;
}

interface Running {
  stream: MediaStream | null;
  source: MediaStreamAudioSourceNode | null;
  gain: GainNode | null;
  analyser: AnalyserNode | null;
  frame: number | null;
  deviceId: string | null;
}

const idle = (): Running => ({
  stream: null,
  source: null,
  gain: null,
  analyser: null,
  frame: null,
  deviceId: null,
});

export function useInputLevelPreview(): InputLevelPreview {
  const [level, setLevel] = useState(0);
  const [isActive, setIsActive] = useState(false);
  const [error, setError] = useState<Error | null>(null);
  const running = useRef<Running>(idle());
  const gainValue = useRef(1);
  const generation = useRef(0);

  const tearDown = useCallback(() => {
    const r = running.current;
    if (r.frame !== null) cancelAnimationFrame(r.frame);
    disconnectQuietly(r.source, r.gain, r.analyser);
    stopTracks(r.stream);
    running.current = idle();
  }, []);

  // Builds the meter's graph on a context for a live stream and reads it once per frame.
  const attach = useCallback(
    (context: AudioContext, stream: MediaStream, deviceId: string, mine: number) => {
      const source = context.createMediaStreamSource(stream);
      const gain = context.createGain();
      gain.gain.value = gainValue.current;
      const analyser = createLevelAnalyser(context);
      source.connect(gain);
      gain.connect(analyser);
      running.current = { stream, source, gain, analyser, frame: null, deviceId };
      setIsActive(true);
      const data = new Uint8Array(analyser.fftSize);
      const tick = () => {
        if (generation.current !== mine || running.current.analyser !== analyser) return;
        analyser.getByteTimeDomainData(data);
        const next = rmsLevel(data);
        // Each frame's reading is a low-priority update: with a live signal the meter changes
        // every frame, and urgent updates at that rate would keep interrupting a page change
        // (a navigation renders as a transition), so the page would never leave.
        startTransition(() => setLevel(next));
        running.current.frame = requestAnimationFrame(tick);
      };
      running.current.frame = requestAnimationFrame(tick);
    },
    [],
  );

  // Moves a live meter's stream onto `context`, dropping the nodes of the old one.
  const moveTo = useCallback(
    (context: AudioContext) => {
      const r = running.current;
      if (!r.stream || !r.deviceId || !r.stream.getTracks().some((t) => t.readyState === 'live'))
        return;
      if (r.frame !== null) cancelAnimationFrame(r.frame);
      disconnectQuietly(r.source, r.gain, r.analyser);
      try {
        attach(context, r.stream, r.deviceId, generation.current);
        if (context.state === 'suspended') void context.resume().catch(() => undefined);
      } catch (thrown) {
        const failure = thrown instanceof Error ? thrown : new Error(String(thrown));
        sessionLog(
          'warn',
          `[useInputLevelPreview] could not move to the new context: ${failure.message}`,
        );
        stopTracks(r.stream);
        running.current = idle();
        setError(failure);
        setIsActive(false);
      }
    },
    [attach],
  );

  // The shared context is replaced on the first click or key press of the session (and after
  // an output fault): the old one is closed, so a meter started before would freeze. Its
  // stream moves to the new context instead.
  useEffect(() => audioContextManager.onContextReplaced(moveTo), [moveTo]);

  const startPreview = useCallback(
    async (deviceId: string) => {
      if (!deviceId) return;
      const current = running.current;
      const live = current.stream?.getTracks().some((t) => t.readyState === 'live');
      if (current.deviceId === deviceId && live) return;
      const mine = ++generation.current;
      tearDown();
      setError(null);
      let stream: MediaStream | null = null;
      try {
        const loopback = await isLoopbackInput(deviceId);
        if (generation.current !== mine) return;
        stream = await navigator.mediaDevices.getUserMedia(audioConstraints(deviceId, loopback));
        if (generation.current !== mine) {
          stopTracks(stream);
          return;
        }
        const context = await audioContextManager.getAudioContext();
        if (context.state === 'suspended') await context.resume();
        if (generation.current !== mine) {
          stopTracks(stream);
          return;
        }
        attach(context, stream, deviceId, mine);
        // replaced while this start was on its way: follow the new context at once
        const now = audioContextManager.getContextSync();
        if (now && now !== context) moveTo(now);
      } catch (thrown) {
        stopTracks(stream);
        if (generation.current !== mine) return;
        if (running.current.stream === stream) running.current = idle();
        const failure = thrown instanceof Error ? thrown : new Error(String(thrown));
        setError(failure);
        sessionLog(
          'warn',
          `[useInputLevelPreview] startPreview failed: name=${errorNameOf(thrown) || 'UnknownError'} message=${failure.message}`,
        );
        setIsActive(false);
      }
    },
    [tearDown, attach, moveTo],
  );

  const stopPreview = useCallback(() => {
    generation.current++;
    tearDown();
    setLevel(0);
    setIsActive(false);
  }, [tearDown]);

  const setPreviewGain = useCallback((gain: number) => {
    const value = Number.isFinite(gain) && gain >= 0 ? gain : 1;
    gainValue.current = value;
    if (running.current.gain) running.current.gain.gain.value = value;
  }, []);

  useEffect(
    () => () => {
      generation.current++;
      tearDown();
    },
    [tearDown],
  );

  return { level, isActive, error, startPreview, stopPreview, setPreviewGain };
}
