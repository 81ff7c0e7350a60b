// Dialogs of the level and time tools: normalise, fades and time stretch.
import { NumberInput, Select, Slider, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { FADE_CURVE_LABELS, type FadeCurve } from '../../audio';
import { ToolDialog } from './ToolDialog';

interface DialogProps {
  opened: boolean;
  onClose(): void;
}

export function NormalizeDialog({
  opened,
  onClose,
  onApply,
}: DialogProps & { onApply(mode: 'peak' | 'rms', level: number): void }) {
  const [mode, setMode] = useState<'peak' | 'rms'>('peak');
  const [level, setLevel] = useState(-1);
  return (
    <ToolDialog
      title="Normalize Audio"
      opened={opened}
      onClose={onClose}
      onApply={() => onApply(mode, level)}
    >
      <Select
        label="Normalization Mode"
        value={mode}
        onChange={(v) => v && setMode(v as 'peak' | 'rms')}
        allowDeselect={false}
        data={[
          { value: 'peak', label: 'Peak - Normalize to peak level' },
          { value: 'rms', label: 'RMS - Normalize to perceived loudness' },
        ]}
        comboboxProps={{ withinPortal: true }}
      />
      <NumberInput
        label="Target Level"
        suffix=" dB"
        min={-12}
        max={0}
        step={0.5}
        decimalScale={1}
        value={level}
        onChange={(v) => setLevel(typeof v === 'number' ? v : Number(v) || 0)}
      />
    </ToolDialog>
  );
}

export const FADE_CURVE_OPTIONS = (Object.keys(FADE_CURVE_LABELS) as FadeCurve[]).map((value) => ({
  value,
  label: FADE_CURVE_LABELS[value],
}));

export function FadeDialog({
  direction,
  onClose,
  onApply,
}: {
  direction: 'In' | 'Out' | null;
  onClose(): void;
  onApply(direction: 'In' | 'Out', seconds: number, curve: FadeCurve): void;
}) {
  const [seconds, setSeconds] = useState(0.01);
  const [curve, setCurve] = useState<FadeCurve>('linear');
  return (
    <ToolDialog
      title={`Fade ${direction ?? 'In'}`}
      opened={direction !== null}
      onClose={onClose}
      applyLabel={`Apply Fade ${direction ?? 'In'}`}
      canApply={seconds >= 0.001 && seconds <= 10}
      onApply={() => direction && onApply(direction, seconds, curve)}
    >
      <NumberInput
        label="Duration (seconds)"
        min={0.001}
        max={10}
        step={0.01}
        decimalScale={3}
        value={seconds}
        onChange={(v) => setSeconds(typeof v === 'number' ? v : Number(v) || 0)}
      />
      <Select
        label="Fade Curve"
        value={curve}
        allowDeselect={false}
        onChange={(v) => v && setCurve(v as FadeCurve)}
        data={FADE_CURVE_OPTIONS}
      />
    </ToolDialog>
  );
}

export function stretchLabel(factor: number): string {
  const way = factor > 1 ? ' (slower)' : factor < 1 ? ' (faster)' : '';
  return `Stretch Factor: ${factor.toFixed(2)}x${way}`;
}

export function StretchDialog({
  opened,
  onClose,
  onApply,
}: DialogProps & { onApply(factor: number): void }) {
  const [factor, setFactor] = useState(1);
  return (
    <ToolDialog
      title="Time Stretch"
      opened={opened}
      onClose={onClose}
      applyLabel="Apply Stretch"
      onApply={() => onApply(factor)}
    >
      <Stack gap={4}>
        <Text size="sm" id="stretch-factor-label">
          {stretchLabel(factor)}
        </Text>
        <Slider
          min={0.5}
          max={2}
          step={0.01}
          value={factor}
          onChange={setFactor}
          label={(v) => `${v.toFixed(2)}x`}
          thumbProps={{ 'aria-labelledby': 'stretch-factor-label' }}
        />
      </Stack>
    </ToolDialog>
  );
}
