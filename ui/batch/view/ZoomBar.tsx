// The bar under a zoomed waveform: its thumb shows the visible part; pressing beside the thumb
// centres it there and dragging moves it. The arrow keys pan the same view from the keyboard.
import { useRef } from 'react';
import { zoomBarDrag, zoomBarPress } from './itemEditorMath';

export function ZoomBar({
  zoomLevel,
  zoomStart,
  onZoomStart,
}: {
  zoomLevel: number;
  zoomStart: number;
  onZoomStart(start: number): void;
}) {
  const grab = useRef<number | null>(null);
  const fractionOf = (event: React.PointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    return rect.width > 0 ? (event.clientX - rect.left) / rect.width : 0;
  };
  if (zoomLevel <= 1) return null;
  return (
    <div
      data-testid="batch-zoom-bar"
      aria-hidden
      style={{
        position: 'relative',
        height: 8,
        borderRadius: 4,
        cursor: 'pointer',
        touchAction: 'none',
        background: 'var(--mantine-color-default-border)',
      }}
      onPointerDown={(event) => {
        const press = zoomBarPress(fractionOf(event), zoomLevel, zoomStart);
        grab.current = press.grab;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        onZoomStart(press.zoomStart);
      }}
      onPointerMove={(event) => {
        if (grab.current !== null)
          onZoomStart(zoomBarDrag(fractionOf(event), grab.current, zoomLevel));
      }}
      onPointerUp={() => (grab.current = null)}
      onPointerCancel={() => (grab.current = null)}
    >
      <div
        style={{
          position: 'absolute',
          left: `${zoomStart * 100}%`,
          width: `${100 / zoomLevel}%`,
          height: 8,
          borderRadius: 4,
          background: 'var(--mantine-primary-color-filled)',
        }}
      />
    </div>
  );
}
