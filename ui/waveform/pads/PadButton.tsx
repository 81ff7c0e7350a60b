// One pad of the grid: keypad label, note name, LED and an optional type badge; the parent
// decides what clicks, keys and drops do.
import type { CSSProperties, DragEvent, KeyboardEvent, MouseEvent } from 'react';

export type PadLed = 'loaded' | 'playing' | 'empty';

export interface PadButtonProps {
  keypadLabel: string;
  noteName?: string;
  led: PadLed;
  ariaLabel: string;
  title?: string;
  selected?: boolean;
  dropTarget?: boolean;
  badge?: { text: string; colour: string };
  onClick?(event: MouseEvent): void;
  onDoubleClick?(): void;
  onContextMenu?(event: MouseEvent): void;
  onKeyDown?(event: KeyboardEvent): void;
  onDragOver?(event: DragEvent): void;
  onDragLeave?(): void;
  onDrop?(event: DragEvent): void;
  dataIndex: number;
}

const LED_COLOURS: Record<PadLed, string> = {
  loaded: 'var(--tm-accent-active, #f59f00)',
  playing: 'var(--mantine-color-green-6)',
  empty: 'var(--mantine-color-gray-5)',
};

/** The pulse of a playing pad's LED; drawn once by the grid. */
export const PAD_KEYFRAMES = `@keyframes tm-pad-pulse { 50% { opacity: 0.35; } }
@media (prefers-reduced-motion: reduce) { [data-led-dot='playing'] { animation: none !important; } }
[data-pad-badge]::before { content: attr(data-pad-badge); }`;

export function PadButton(props: PadButtonProps) {
  const ring = props.dropTarget
    ? '0 0 0 2px var(--mantine-color-green-6)'
    : props.selected
      ? '0 0 0 2px var(--mantine-primary-color-filled)'
      : 'none';
  const style: CSSProperties = {
    position: 'relative',
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    gap: 2,
    minHeight: 72,
    borderRadius: 8,
    border: '1px solid var(--mantine-color-default-border)',
    background: 'var(--mantine-color-default)',
    color: 'var(--mantine-color-text)',
    font: 'inherit',
    cursor: 'pointer',
    boxShadow: ring,
  };
  return (
    <div style={{ position: 'relative', display: 'grid' }}>
      <button
        type="button"
        style={style}
        aria-label={props.ariaLabel}
        title={props.title}
        data-pad-index={props.dataIndex}
        data-led={props.led}
        onClick={props.onClick}
        onDoubleClick={props.onDoubleClick}
        onContextMenu={props.onContextMenu}
        onKeyDown={props.onKeyDown}
        onDragOver={props.onDragOver}
        onDragLeave={props.onDragLeave}
        onDrop={props.onDrop}
      >
        <span
          aria-hidden
          data-led-dot={props.led}
          style={{
            position: 'absolute',
            top: 6,
            right: 6,
            width: 10,
            height: 10,
            borderRadius: '50%',
            background: LED_COLOURS[props.led],
            animation: props.led === 'playing' ? 'tm-pad-pulse 1s ease-in-out infinite' : undefined,
          }}
        />
        <span
          style={{ fontSize: '1.25rem', fontWeight: 700, marginBottom: props.noteName ? 14 : 0 }}
        >
          {props.keypadLabel}
        </span>
      </button>
      {props.badge && (
        // Drawn from an attribute so the pad's visible text stays its key label, which the
        // button's accessible name starts with; the name already says what the pad holds.
        <span
          aria-hidden
          data-pad-badge={props.badge.text}
          style={{
            position: 'absolute',
            pointerEvents: 'none',
            top: 4,
            left: 6,
            fontSize: '0.6875rem',
            fontWeight: 700,
            padding: '0 4px',
            borderRadius: 4,
            background: props.badge.colour,
            color: '#000',
          }}
        />
      )}
      {/* Outside the button: its spoken label already names the note, and the printed
          mark must not read as part of a different name. */}
      {props.noteName && (
        <span
          aria-hidden
          style={{
            position: 'absolute',
            left: 0,
            right: 0,
            bottom: 10,
            textAlign: 'center',
            fontSize: '0.75rem',
            color: 'var(--mantine-color-dimmed)',
            pointerEvents: 'none',
          }}
        >
          {props.noteName}
        </span>
      )}
    </div>
  );
}

export const PAD_GRID_STYLE: CSSProperties = {
  display: 'grid',
  gridTemplateColumns: 'repeat(3, minmax(0, 1fr))',
  gap: 8,
  maxWidth: 420,
};
