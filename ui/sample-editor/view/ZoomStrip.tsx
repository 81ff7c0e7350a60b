// The thin overview under a zoomed waveform: the visible part as a bar that can be dragged.
import type { PointerEvent } from 'react';
import { clampZoomStart } from '../markers/zoom';

export function ZoomStrip({
  zoomLevel,
  zoomStart,
  onChange,
}: {
  zoomLevel: number;
  zoomStart: number;
  onChange(zoomStart: number): void;
}) {
  const move = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const fraction = (event.clientX - box.left) / Math.max(1, box.width);
    onChange(clampZoomStart(fraction - 0.5 / zoomLevel, zoomLevel));
  };
  return (
    <div
      aria-hidden
      style={{
        position: 'relative',
        height: 6,
        borderRadius: 3,
        background: 'var(--mantine-color-default-border)',
        cursor: zoomLevel > 1 ? 'grab' : 'default',
      }}
      onPointerDown={(e) => {
        if (zoomLevel <= 1) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        move(e);
      }}
      onPointerMove={(e) => e.currentTarget.hasPointerCapture(e.pointerId) && move(e)}
    >
      <div
        style={{
          position: 'absolute',
          top: 0,
          bottom: 0,
          left: `${zoomStart * 100}%`,
          width: `${100 / zoomLevel}%`,
          borderRadius: 3,
          background: 'var(--mantine-color-cyan-6)',
        }}
      />
    </div>
  );
}
