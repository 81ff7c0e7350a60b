// The project playhead over every row, and the thin line that runs over a previewed block.
import { useEffect, useRef, type RefObject } from 'react';
import { ticksToPixels } from '../model/timelineMaths';
import { HEADER_WIDTH } from './rowLayout';
import type { PreviewPlayhead } from './usePreviewPlayhead';

export function TimelinePlayhead(props: {
  tick: number;
  tickRef: RefObject<number>;
  isPlaying: boolean;
  isStopped: boolean;
  pixelsPerBeat: number;
  height: number;
}) {
  const line = useRef<HTMLDivElement>(null);
  const { tick, tickRef, isPlaying, pixelsPerBeat } = props;
  useEffect(() => {
    const place = (at: number) => {
      if (line.current)
        line.current.style.left = `${ticksToPixels(at, pixelsPerBeat) + HEADER_WIDTH}px`;
    };
    if (!isPlaying) {
      place(tick);
      return;
    }
    let frame = requestAnimationFrame(function follow() {
      place(tickRef.current ?? 0);
      frame = requestAnimationFrame(follow);
    });
    return () => cancelAnimationFrame(frame);
  }, [tick, tickRef, isPlaying, pixelsPerBeat]);
  if (props.isStopped && tick === 0) return null;
  return (
    <div
      ref={line}
      aria-hidden
      data-testid="timeline-playhead"
      style={{
        position: 'absolute',
        top: 0,
        height: props.height,
        width: 2,
        background: 'var(--tm-playhead, #fa5252)',
        zIndex: 5,
        pointerEvents: 'none',
      }}
    >
      <div
        style={{
          position: 'absolute',
          top: 0,
          left: -3,
          borderLeft: '4px solid transparent',
          borderRight: '4px solid transparent',
          borderTop: '8px solid var(--tm-playhead-scrubber, var(--tm-playhead, #fa5252))',
        }}
      />
    </div>
  );
}

export function PreviewPlayheadLine({
  id,
  playhead,
  width,
}: {
  id: string;
  playhead: PreviewPlayhead;
  width: number;
}) {
  const line = useRef<HTMLDivElement>(null);
  const active = playhead.activeTargetId === id;
  useEffect(() => {
    if (!active) return;
    let frame = requestAnimationFrame(function move() {
      const { startTime, duration, playbackRate } = playhead.playheadRef.current;
      const fraction = (playhead.now() - startTime) / (duration / playbackRate);
      if (line.current) {
        line.current.style.left = `${Math.max(0, fraction) * width}px`;
        line.current.style.display = fraction >= 1 ? 'none' : 'block';
      }
      frame = requestAnimationFrame(move);
    });
    return () => cancelAnimationFrame(frame);
  }, [active, playhead, width]);
  if (!active) return null;
  return (
    <div
      ref={line}
      aria-hidden
      style={{
        position: 'absolute',
        top: 0,
        bottom: 0,
        width: 2,
        background: 'var(--tm-playhead, #fa5252)',
        pointerEvents: 'none',
      }}
    />
  );
}
