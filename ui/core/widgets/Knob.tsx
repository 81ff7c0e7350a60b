import { Box, Stack, Text, UnstyledButton } from '@mantine/core';
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { knobCentre, valueToAngle } from './knobMath';
import { useKnobControl } from './useKnobControl';

export interface KnobProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  defaultValue?: number;
  bipolar?: boolean;
  centre?: number;
  size?: 'sm' | 'md' | 'lg';
  disabled?: boolean;
  onChange?: (v: number) => void;
  onChangeEnd?: (v: number) => void;
  format?: (v: number) => string;
  parse?: (text: string) => number;
  'aria-label'?: string;
  className?: string;
  dragRange?: number;
}

const DIAL = { sm: 40, md: 56, lg: 72 } as const;

function polar(cx: number, r: number, deg: number): [number, number] {
  const rad = ((deg - 90) * Math.PI) / 180;
  return [cx + r * Math.cos(rad), cx + r * Math.sin(rad)];
}

function arc(cx: number, r: number, from: number, to: number): string {
  const [a0, a1] = from <= to ? [from, to] : [to, from];
  const [x0, y0] = polar(cx, r, a0);
  const [x1, y1] = polar(cx, r, a1);
  return `M ${x0} ${y0} A ${r} ${r} 0 ${a1 - a0 > 180 ? 1 : 0} 1 ${x1} ${y1}`;
}

function coarsePointer(): boolean {
  return typeof window !== 'undefined' && !!window.matchMedia?.('(pointer: coarse)').matches;
}

export function Knob(props: KnobProps) {
  const {
    label,
    value,
    min,
    max,
    step = 1,
    size = 'md',
    disabled,
    format = String,
    bipolar = false,
  } = props;
  const control = useKnobControl({ ...props, step });
  const range = { min, max, step };
  const px = Math.round(DIAL[size] * (coarsePointer() ? 4 / 3 : 1));
  const c = px / 2;
  const r = c - 4;
  const angle = valueToAngle(value, range);
  const startAngle = bipolar ? valueToAngle(knobCentre(range, props.centre), range) : -135;
  const [px1, py1] = polar(c, r * 0.42, angle);
  const [px2, py2] = polar(c, r * 0.9, angle);
  const text = format(value);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (control.editing) input.current?.select();
  }, [control.editing]);

  const tick = (deg: number, color: string, key: string) => {
    const [x1, y1] = polar(c, r + 1, deg);
    const [x2, y2] = polar(c, r + 4, deg);
    return <line key={key} x1={x1} y1={y1} x2={x2} y2={y2} stroke={color} strokeWidth={1} />;
  };

  const onEditorKey = (e: KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.key === 'Enter') control.submitText(e.currentTarget.value);
    if (e.key === 'Escape') control.cancelEditing();
  };

  return (
    <Stack
      gap={2}
      align="center"
      className={props.className}
      style={{ opacity: disabled ? 0.45 : 1, minWidth: 48 }}
    >
      <Box
        role="slider"
        tabIndex={disabled ? -1 : 0}
        aria-label={props['aria-label'] ?? label}
        aria-valuemin={min}
        aria-valuemax={max}
        aria-valuenow={value}
        aria-valuetext={text}
        aria-disabled={disabled || undefined}
        style={{
          width: Math.max(48, px),
          height: Math.max(48, px),
          display: 'grid',
          placeItems: 'center',
          touchAction: 'none',
          cursor: disabled ? 'default' : 'ns-resize',
        }}
        onDoubleClick={control.startEditing}
        {...control.handlers}
      >
        <svg width={px + 8} height={px + 8} viewBox={`-4 -4 ${px + 8} ${px + 8}`} aria-hidden>
          <defs>
            <radialGradient id="tm-knob-body" cx="35%" cy="30%" r="75%">
              <stop offset="0%" stopColor="#9aa3ad" />
              <stop offset="100%" stopColor="#2b3138" />
            </radialGradient>
          </defs>
          {Array.from({ length: 11 }, (_, i) =>
            tick(
              -135 + i * 27,
              'color-mix(in srgb, var(--tm-text-primary, var(--mantine-color-text)) 22%, transparent)',
              `t${i}`,
            ),
          )}
          {bipolar &&
            tick(
              valueToAngle(knobCentre(range, props.centre), range),
              'var(--tm-text-muted, var(--mantine-color-dimmed))',
              'centre',
            )}
          {props.defaultValue !== undefined &&
            tick(
              valueToAngle(props.defaultValue, range),
              'var(--tm-text-muted, var(--mantine-color-dimmed))',
              'default',
            )}
          <circle cx={c} cy={c} r={r - 4} fill="url(#tm-knob-body)" stroke="#111" strokeWidth={2} />
          <path
            d={arc(c, r, startAngle, angle)}
            stroke="var(--tm-primary, var(--mantine-primary-color-filled))"
            strokeWidth={3}
            fill="none"
          />
          <line
            x1={px1}
            y1={py1}
            x2={px2}
            y2={py2}
            stroke="var(--tm-text-primary, var(--mantine-color-text))"
            strokeWidth={2}
            strokeLinecap="round"
          />
        </svg>
      </Box>
      {/* The toolkit's dimmed grey is kept readable in every theme; some themes' muted
          token is too faint for text this small. */}
      <Text size="xs" c="dimmed">
        {label}
      </Text>
      {control.editing ? (
        <input
          ref={input}
          aria-label={`${label} value`}
          defaultValue={String(value)}
          onKeyDown={onEditorKey}
          onBlur={(e) => control.submitText(e.currentTarget.value)}
          style={{ width: 64, textAlign: 'center' }}
        />
      ) : (
        <UnstyledButton
          // The name carries the shown value, so speech input can say what is on screen.
          aria-label={`Edit ${label} value: ${text}`}
          miw={44}
          mih={28}
          disabled={disabled}
          onClick={control.startEditing}
          style={{
            textAlign: 'center',
            fontFamily: 'var(--tm-font-mono, var(--mantine-font-family-monospace))',
            color: control.dragging
              ? 'var(--tm-primary, var(--mantine-primary-color-filled))'
              : 'var(--tm-text-primary, var(--mantine-color-text))',
            fontWeight: control.dragging ? 700 : 400,
          }}
        >
          {text}
        </UnstyledButton>
      )}
    </Stack>
  );
}
