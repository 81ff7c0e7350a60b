// The thin overview under a zoomed waveform: its thumb shows the visible part; a press beside
// the thumb centres it there, and dragging moves it with the point where it was grabbed.
import { type PointerEvent, useRef } from 'react';
import { zoomBarDrag, zoomBarPress } from './zoom';

export function ZoomStrip({
  zoomLevel,
  zoomStart,
  onChange,
  height = 6,
}: {
  zoomLevel: number;
  zoomStart: number;
  onChange(zoomStart: number): void;
  height?: number;
}) {
  const grab = useRef<number | null>(null);
  const fractionOf = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    return box.width > 0 ? (event.clientX - box.left) / box.width : 0;
  };
  const release = () => (grab.current = null);
  return (
    <div
      data-testid="zoom-strip"
      aria-hidden
      style={{
        position: 'relative',
        height,
        borderRadius: height / 2,
        touchAction: 'none',
        background: 'var(--mantine-color-default-border)',
        cursor: zoomLevel > 1 ? 'grab' : 'default',
      }}
      onPointerDown={(event) => {
        if (zoomLevel <= 1) return;
        const press = zoomBarPress(fractionOf(event), zoomLevel, zoomStart);
        grab.current = press.grab;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        onChange(press.zoomStart);
      }}
      onPointerMove={(event) => {
        if (grab.current !== null)
          onChange(zoomBarDrag(fractionOf(event), grab.current, zoomLevel));
      }}
      onPointerUp={release}
      onPointerCancel={release}
    >
      <div
        style={{
          position: 'absolute',
          top: 0,
          bottom: 0,
          left: `${zoomStart * 100}%`,
          width: `${100 / zoomLevel}%`,
          borderRadius: height / 2,
          background: 'var(--mantine-primary-color-filled)',
        }}
      />
    </div>
  );
}
