// The pad grid read-only, for a project's group: type badges, sound tooltips and click to play.
import { useCallback, useEffect, useRef, useState } from 'react';
import { padSampleCache } from '../padCache/padSamples';
import { PAD_GRID_STYLE, PAD_KEYFRAMES, PadButton } from './PadButton';
import { PAD_KEYPAD_LABELS, projectPadPlayMs, projectPadTitle } from './projectPads';

export interface PadGridProjectPad {
  padNumber: number;
  soundId: number;
  startOffset: number;
  endOffset: number;
  padType: 'sample' | 'loop' | 'synth';
  soundName?: string;
}

export interface ProjectPadGridProps {
  projectPads: Partial<Record<string, readonly PadGridProjectPad[]>>;
  activeGroup: string;
  onPadPlay?(soundId: number, startOffset: number, endOffset: number): void;
  onStopAll?(): void;
  dataTour?: string;
}

const BADGE_COLOURS = {
  sample: 'var(--tm-badge-sample, #4DABF7)',
  loop: 'var(--tm-badge-loop, #51CF66)',
  synth: 'var(--tm-badge-synth, #9775FA)',
};

export function ProjectPadGrid({
  projectPads,
  activeGroup,
  onPadPlay,
  onStopAll,
  dataTour,
}: ProjectPadGridProps) {
  const [playing, setPlaying] = useState<ReadonlySet<number>>(new Set());
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());
  const pads = projectPads[activeGroup] ?? [];

  const stopAll = useCallback(() => {
    for (const timer of timers.current.values()) clearTimeout(timer);
    timers.current.clear();
    setPlaying(new Set());
    onStopAll?.();
  }, [onStopAll]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') stopAll();
    };
    window.addEventListener('keydown', onKey);
    const pending = timers.current;
    return () => {
      window.removeEventListener('keydown', onKey);
      for (const timer of pending.values()) clearTimeout(timer);
    };
  }, [stopAll]);

  const play = (position: number, pad: PadGridProjectPad) => {
    onPadPlay?.(pad.soundId, pad.startOffset, pad.endOffset);
    const wasPlaying = playing.has(position);
    const previous = timers.current.get(position);
    if (previous) clearTimeout(previous);
    timers.current.delete(position);
    setPlaying((current) => {
      const next = new Set(current);
      if (wasPlaying) next.delete(position);
      else next.add(position);
      return next;
    });
    if (wasPlaying) return;
    const buffer = padSampleCache.getCachedPadBuffer(pad.soundId);
    const ms = projectPadPlayMs(
      buffer
        ? {
            duration: buffer.duration,
            nativeRate: padSampleCache.getCachedPadSampleRate(pad.soundId),
          }
        : null,
      pad.startOffset,
      pad.endOffset,
    );
    timers.current.set(
      position,
      setTimeout(() => {
        timers.current.delete(position);
        setPlaying((current) => {
          const next = new Set(current);
          next.delete(position);
          return next;
        });
      }, ms),
    );
  };

  return (
    <div style={PAD_GRID_STYLE} data-tour={dataTour} role="group" aria-label="Pads">
      <style>{PAD_KEYFRAMES}</style>
      {PAD_KEYPAD_LABELS.map((label, position) => {
        const pad = pads.find((p) => p.padNumber === position + 1);
        const hasSound = !!pad && pad.soundId > 0;
        const isPlaying = playing.has(position);
        const name = hasSound
          ? pad.padType === 'synth'
            ? projectPadTitle(pad.soundId, undefined)
            : (pad.soundName ?? `Sound ${pad.soundId}`)
          : undefined;
        return (
          <PadButton
            key={label}
            dataIndex={position}
            keypadLabel={label}
            led={isPlaying ? 'playing' : hasSound ? 'loaded' : 'empty'}
            ariaLabel={`Pad ${label}, ${
              hasSound ? `loaded with ${name}${isPlaying ? ', playing' : ''}` : 'empty'
            }`}
            title={hasSound ? projectPadTitle(pad.soundId, pad.soundName) : undefined}
            badge={hasSound ? { text: pad.padType, colour: BADGE_COLOURS[pad.padType] } : undefined}
            onClick={hasSound ? () => play(position, pad) : undefined}
          />
        );
      })}
    </div>
  );
}
