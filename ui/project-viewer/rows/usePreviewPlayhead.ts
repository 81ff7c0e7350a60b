// Which block or note is being previewed, and where its preview started on the audio clock.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface PreviewPlayheadRef {
  startTime: number;
  duration: number;
  playbackRate: number;
}

export function usePreviewPlayhead(now: () => number) {
  const [activeTargetId, setActiveTargetId] = useState<string | null>(null);
  const playheadRef = useRef<PreviewPlayheadRef>({ startTime: 0, duration: 0, playbackRate: 1 });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopPlayhead = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setActiveTargetId(null);
  }, []);

  const startPlayhead = useCallback(
    (id: string, duration: number, playbackRate: number, startTime = now()) => {
      if (timer.current) clearTimeout(timer.current);
      playheadRef.current = { startTime, duration, playbackRate };
      setActiveTargetId(id);
      timer.current = setTimeout(
        () => {
          timer.current = null;
          setActiveTargetId((current) => (current === id ? null : current));
        },
        (duration / playbackRate) * 1000,
      );
    },
    [now],
  );

  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  return { activeTargetId, playheadRef, startPlayhead, stopPlayhead, now };
}

export type PreviewPlayhead = ReturnType<typeof usePreviewPlayhead>;
