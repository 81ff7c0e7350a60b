// A lane's notes by pitch: one row per note in its range, bars as long as their sounds.
import { useMemo, useState } from 'react';
import type { GroupLetter } from '../../project-codec';
import { MIN_VISIBLE_SPAN_TICKS, PIANO_ROLL_COLOURS, noteLabel, pianoRollRange } from './rowLayout';
import { noteGeometry } from './NoteBlock';
import type { PadLane } from '../model/timelineEvents';
import type { RowContext } from './rowContext';

export function PianoRoll({
  ctx,
  group,
  lane,
  height,
}: {
  ctx: RowContext;
  group: GroupLetter;
  lane: PadLane;
  height: number;
}) {
  const [hover, setHover] = useState<{ x: number; y: number; text: string } | null>(null);
  const [low, high] = useMemo(
    () =>
      pianoRollRange(
        lane.events.map((e) => e.midiNote),
        height,
      ),
    [lane.events, height],
  );
  const rows = high - low + 1;
  const rowHeight = height / rows;
  const colour = PIANO_ROLL_COLOURS[lane.padAddress % 12];
  const playMode = ctx.sounds.getPlayMode(lane.soundId);
  const cutsAtNext = playMode === 'oneshot' || playMode === 'legato';
  const { startTick, endTick } = ctx.visibleRange;
  const shown = lane.events
    .map((event, index) => ({ event, next: lane.events[index + 1] }))
    .filter(
      ({ event }) =>
        event.midiNote >= low &&
        event.midiNote <= high &&
        event.tick + Math.max(event.duration, 0) >= startTick - MIN_VISIBLE_SPAN_TICKS &&
        event.tick <= endTick + MIN_VISIBLE_SPAN_TICKS,
    );
  return (
    <div
      title="Piano Roll"
      style={{ position: 'relative', height, width: ctx.timelineWidth }}
      onMouseLeave={() => setHover(null)}
    >
      <svg
        width={ctx.timelineWidth}
        height={height}
        style={{ position: 'absolute', inset: 0 }}
        aria-hidden
      >
        {shown.map(({ event, next }) => {
          const geometry = noteGeometry(ctx, event);
          let width = geometry.width;
          if (cutsAtNext && next && next.tick > event.tick) {
            width = Math.min(width, ((next.tick - event.tick) / 96) * ctx.pixelsPerBeat);
          }
          width = Math.max(3, width);
          const y = (high - event.midiNote) * rowHeight + rowHeight / 2 - 4;
          const name = noteLabel(event.midiNote);
          return (
            <g key={`${event.tick}-${event.midiNote}`}>
              <rect
                x={geometry.left}
                y={y}
                width={width}
                height={8}
                rx={2}
                fill={colour}
                fillOpacity={0.75}
              />
              <rect
                x={geometry.left}
                y={y - 4}
                width={Math.max(8, width)}
                height={16}
                fill="transparent"
                style={{
                  cursor: ctx.previewsDisabled ? 'default' : 'pointer',
                  pointerEvents: 'all',
                }}
                onMouseMove={(e) =>
                  setHover({ x: e.nativeEvent.offsetX, y: e.nativeEvent.offsetY, text: name })
                }
                onClick={() => {
                  if (ctx.previewsDisabled || !geometry.buffer) return;
                  ctx.preview({
                    buffer: geometry.buffer,
                    midiNote: event.midiNote,
                    soundId: event.soundId,
                    previewId: `preview-note-${event.soundId}-${event.tick}-${event.padAddress}`,
                    group,
                  });
                }}
              />
            </g>
          );
        })}
      </svg>
      {hover && (
        <span
          style={{
            position: 'absolute',
            left: hover.x + 6,
            top: Math.max(0, hover.y - 18),
            fontSize: 11,
            padding: '0 4px',
            background: 'var(--mantine-color-body)',
            border: '1px solid var(--mantine-color-default-border)',
            borderRadius: 3,
            pointerEvents: 'none',
          }}
        >
          {hover.text}
        </span>
      )}
    </div>
  );
}
