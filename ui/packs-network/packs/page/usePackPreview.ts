// Previewing one pack sample at a time through the shared audio context; leaving the page
// stops it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { audioContextManager } from '../../../audio';
import type { PackSample } from '../../../library';

export function usePackPreview(onError: (message: string) => void) {
  const [playingId, setPlayingId] = useState<string | null>(null);
  const stopRef = useRef<(() => void) | null>(null);
  const runRef = useRef(0);

  const stop = useCallback(() => {
    runRef.current++;
    stopRef.current?.();
    stopRef.current = null;
    setPlayingId(null);
  }, []);

  const play = useCallback(
    async (sample: PackSample) => {
      stop();
      const run = runRef.current;
      try {
        const context = await audioContextManager.getAudioContext();
        const buffer = await audioContextManager.decodeAudioData(sample.audioData.slice());
        if (run !== runRef.current) return;
        const node = context.createBufferSource();
        node.buffer = buffer;
        node.connect(context.destination);
        node.onended = () => {
          if (run !== runRef.current) return;
          stopRef.current = null;
          setPlayingId(null);
        };
        node.start();
        stopRef.current = () => {
          node.onended = null;
          try {
            node.stop();
          } catch {
            /* already ended */
          }
        };
        setPlayingId(sample.id);
      } catch (error) {
        if (run !== runRef.current) return;
        setPlayingId(null);
        onError(error instanceof Error && error.message ? error.message : 'Failed to play sample');
      }
    },
    [stop, onError],
  );

  useEffect(() => stop, [stop]);
  return { playingId, play, stop };
}
