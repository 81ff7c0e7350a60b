// Dialogs of the effects: compressor, gate and the three-band EQ.
import { NumberInput, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { EDITOR_EQ_BANDS, type EqBand } from '../../audio';
import { ToolDialog } from './ToolDialog';

interface DialogProps {
  opened: boolean;
  onClose(): void;
}

const num = (v: string | number) => (typeof v === 'number' ? v : Number(v) || 0);

export function CompressorDialog({
  opened,
  onClose,
  onApply,
}: DialogProps & { onApply(threshold: number, ratio: number): void }) {
  const [threshold, setThreshold] = useState(-20);
  const [ratio, setRatio] = useState(4);
  return (
    <ToolDialog
      title="Compressor"
      opened={opened}
      onClose={onClose}
      onApply={() => onApply(threshold, ratio)}
    >
      <NumberInput
        label="Threshold"
        suffix=" dB"
        min={-60}
        max={0}
        value={threshold}
        onChange={(v) => setThreshold(num(v))}
      />
      <NumberInput
        label="Ratio"
        suffix=":1"
        min={1}
        max={20}
        step={0.5}
        value={ratio}
        onChange={(v) => setRatio(num(v))}
      />
    </ToolDialog>
  );
}

export function GateDialog({
  opened,
  onClose,
  onApply,
}: DialogProps & { onApply(threshold: number): void }) {
  const [threshold, setThreshold] = useState(-40);
  return (
    <ToolDialog title="Gate" opened={opened} onClose={onClose} onApply={() => onApply(threshold)}>
      <NumberInput
        label="Threshold"
        suffix=" dB"
        min={-80}
        max={0}
        value={threshold}
        onChange={(v) => setThreshold(num(v))}
      />
    </ToolDialog>
  );
}

export const EQ_BAND_RANGES = [
  { name: 'Low Shelf', min: 40, max: 500 },
  { name: 'Mid Peak', min: 200, max: 8000 },
  { name: 'High Shelf', min: 2000, max: 16000 },
];

/** Frequency steps: 100 Hz from 1 kHz up, 10 Hz below. */
export const eqFrequencyStep = (hz: number) => (hz >= 1000 ? 100 : 10);

/** The bands to run: a band at 0 dB is left out. */
export const activeEqBands = (bands: readonly EqBand[]) => bands.filter((b) => b.gain !== 0);

export function EqDialog({
  opened,
  onClose,
  onApply,
}: DialogProps & { onApply(bands: EqBand[]): void }) {
  const [bands, setBands] = useState<EqBand[]>(() => EDITOR_EQ_BANDS.map((b) => ({ ...b })));
  const update = (i: number, change: Partial<EqBand>) =>
    setBands((all) => all.map((b, j) => (j === i ? { ...b, ...change } : b)));
  const active = activeEqBands(bands);
  return (
    <ToolDialog
      title="EQ"
      opened={opened}
      onClose={onClose}
      canApply={active.length > 0}
      onApply={() => onApply(active)}
    >
      {bands.map((band, i) => (
        <Stack key={band.type} gap={4}>
          <Text fw={600} size="sm">
            {EQ_BAND_RANGES[i].name}
          </Text>
          <NumberInput
            label={`${EQ_BAND_RANGES[i].name} frequency`}
            suffix=" Hz"
            min={EQ_BAND_RANGES[i].min}
            max={EQ_BAND_RANGES[i].max}
            step={eqFrequencyStep(band.frequency)}
            value={band.frequency}
            onChange={(v) => update(i, { frequency: num(v) })}
          />
          <NumberInput
            label={`${EQ_BAND_RANGES[i].name} gain`}
            suffix=" dB"
            min={-12}
            max={12}
            step={0.5}
            decimalScale={1}
            value={band.gain}
            onChange={(v) => update(i, { gain: num(v) })}
          />
        </Stack>
      ))}
    </ToolDialog>
  );
}
