// Section "2. Recording Config": the note range, the interval with the resulting sample count,
// the velocity and the three timings.
import { Badge, Group, NumberInput, Select, Slider, Stack, Text, Title } from '@mantine/core';
import { useMemo, useState } from 'react';
import { HelpHover } from '../../core';
import { AutoSamplerLimits as L, type AutoSamplerConfig } from '../state/types';
import { useErrorTextColour, useStatusTextColour } from '../../core';
import { HELP, intervalHelp } from './helpTexts';

export function sampleCountBadge(count: number): { color: string; notice: string | null } {
  if (count < L.minSamples) return { color: 'red', notice: 'Minimum 2 samples required' };
  if (count > L.maxSamples)
    return { color: 'red', notice: 'Maximum 8 samples (EP-40 Riddim limit)' };
  return { color: count === L.maxSamples ? 'orange' : 'blue', notice: null };
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

interface NumberFieldProps {
  label: string;
  help: readonly [string, string];
  value: number;
  min: number;
  max: number;
  step?: number;
  fallback: number;
  suffix?: string;
  disabled: boolean;
  onChange(value: number): void;
}

// Dispatches on every change; the field brings a value into range only when it loses focus,
// so the validation names an out-of-range value while it is being typed. An emptied field
// takes its fallback when it loses focus, not at once: filling it in mid-edit would put the
// fallback's digits in front of what the user goes on to type.
function NumberField({
  label,
  help,
  value,
  min,
  max,
  step,
  fallback,
  suffix,
  disabled,
  onChange,
}: NumberFieldProps) {
  const [emptied, setEmptied] = useState(false);
  return (
    <HelpHover title={help[0]} text={help[1]}>
      <NumberInput
        label={label}
        value={emptied ? '' : value}
        min={min}
        max={max}
        step={step}
        suffix={suffix}
        clampBehavior="blur"
        allowDecimal={false}
        disabled={disabled}
        onBlur={() => {
          if (!emptied) return;
          setEmptied(false);
          onChange(fallback);
        }}
        onChange={(v) => {
          setEmptied(v === '');
          if (v === '') return;
          const n = typeof v === 'number' ? v : Number(v);
          onChange(!n ? fallback : n);
        }}
      />
    </HelpHover>
  );
}

type TimingKey = 'sustainTime' | 'preRollTime' | 'postNoteTime';

const TIMING_FIELDS: {
  key: TimingKey;
  label: string;
  help: readonly [string, string];
  min: number;
  max: number;
  step: number;
  fallback: number;
}[] = [
  {
    key: 'sustainTime',
    label: 'Sustain Time (ms)',
    help: HELP.sustain,
    min: 500,
    max: 5000,
    step: 100,
    fallback: 2000,
  },
  {
    key: 'preRollTime',
    label: 'Pre-Roll Time (ms)',
    help: HELP.preRoll,
    min: 100,
    max: 500,
    step: 50,
    fallback: 200,
  },
  {
    key: 'postNoteTime',
    label: 'Post-Note Time (ms)',
    help: HELP.postNote,
    min: 200,
    max: 2000,
    step: 100,
    fallback: 500,
  },
];

export interface RecordingConfigProps {
  config: AutoSamplerConfig;
  isRecording: boolean;
  noteName(note: number): string;
  sampleCount: number;
  intervalShown: number;
  onIntervalMove(value: number): void;
  onIntervalEnd(value: number): void;
  onRange(lowest: number, highest: number): void;
  onVelocity(value: number): void;
  onTiming(key: TimingKey, value: number): void;
}

export function RecordingConfigSection(p: RecordingConfigProps) {
  const { noteName } = p;
  const errorColour = useErrorTextColour();
  const badgeText = useStatusTextColour(sampleCountBadge(p.sampleCount).color);
  const notes = useMemo(
    () =>
      Array.from({ length: 121 }, (_, n) => ({ value: String(n), label: `${noteName(n)} (${n})` })),
    [noteName],
  );
  const { lowest, highest } = p.config.noteRange;
  const reversed = lowest > highest;
  const badge = sampleCountBadge(p.sampleCount);
  const [intervalTitle, intervalText] = intervalHelp(p.intervalShown, p.sampleCount);

  return (
    <Stack gap="sm" data-section="recording-config" data-tour="auto-sampler.range">
      <Title order={2} size="h4">
        2. Recording Config
      </Title>
      <Group grow align="flex-start">
        <HelpHover title={HELP.lowest[0]} text={HELP.lowest[1]}>
          <Select
            label="Lowest Note"
            searchable
            data={notes}
            value={String(lowest)}
            onChange={(v) => p.onRange(v === null ? 48 : Number(v), highest)}
            allowDeselect={false}
            disabled={p.isRecording}
            error={reversed ? 'Lowest note must be ≤ highest note' : undefined}
          />
        </HelpHover>
        <HelpHover title={HELP.highest[0]} text={HELP.highest[1]}>
          <Select
            label="Highest Note"
            searchable
            data={notes}
            value={String(highest)}
            onChange={(v) => p.onRange(lowest, v === null ? 72 : Number(v))}
            allowDeselect={false}
            disabled={p.isRecording}
            error={reversed ? 'Highest note must be ≥ lowest note' : undefined}
          />
        </HelpHover>
      </Group>

      <HelpHover title={intervalTitle} text={intervalText}>
        <div>
          <Group justify="space-between" mb={4}>
            <Text size="sm" fw={500} id="auto-sampler-interval-label">
              Interval: {plural(p.intervalShown, 'semitone', 'semitones')}
            </Text>
            <Badge color={badge.color} variant="light" styles={{ label: { color: badgeText } }}>
              {plural(p.sampleCount, 'sample', 'samples')}
            </Badge>
          </Group>
          <Slider
            min={1}
            max={12}
            step={1}
            value={p.intervalShown}
            marks={[1, 3, 6, 12].map((value) => ({ value, label: String(value) }))}
            onChange={p.onIntervalMove}
            onChangeEnd={p.onIntervalEnd}
            disabled={p.isRecording}
            thumbLabel="Interval"
            mb="md"
          />
          {badge.notice && (
            <Text size="sm" c={errorColour} mt="md">
              {badge.notice}
            </Text>
          )}
        </div>
      </HelpHover>

      <NumberField
        label="Velocity"
        help={HELP.velocity}
        value={p.config.velocity}
        min={1}
        max={127}
        fallback={100}
        disabled={p.isRecording}
        onChange={p.onVelocity}
      />
      <Text size="sm" fw={600}>
        Timing
      </Text>
      <Group grow align="flex-start">
        {TIMING_FIELDS.map(({ key, ...field }) => (
          <NumberField
            key={key}
            {...field}
            value={p.config[key]}
            suffix=" ms"
            disabled={p.isRecording}
            onChange={(value) => p.onTiming(key, value)}
          />
        ))}
      </Group>
    </Stack>
  );
}
