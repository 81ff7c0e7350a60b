// The marker dialog on a phone: no pointer precision, so each marker gets a frame stepper
// (one frame back or forward within its bounds), grouped as "Trim" and "Loop".
import { ActionIcon, Group, Stack, Switch, Text, Title } from '@mantine/core';
import {
  EDITOR_MARKER_LABELS,
  stepperBounds,
  type EditorMarker,
  type MarkerFrames,
} from '../../waveform';

/** A marker's time as the stepper shows it: finer above 100 kHz, where a frame is shorter. */
export function stepperTime(frame: number, rate: number): string {
  return `${(frame / rate).toFixed(rate > 100_000 ? 6 : 5)} s`;
}

function FrameStepper({
  marker,
  markers,
  frames,
  rate,
  onChange,
}: {
  marker: EditorMarker;
  markers: MarkerFrames;
  frames: number;
  rate: number;
  onChange(next: MarkerFrames): void;
}) {
  const [low, high] = stepperBounds(markers, frames)[marker];
  const value = markers[marker];
  const label = EDITOR_MARKER_LABELS[marker];
  const step = (delta: number) =>
    onChange({ ...markers, [marker]: Math.min(high, Math.max(low, value + delta)) });
  return (
    <Group justify="space-between" wrap="nowrap">
      <Stack gap={0}>
        <Text size="sm" fw={600}>
          {label}
        </Text>
        <Text size="xs">
          {value} · {stepperTime(value, rate)}
        </Text>
      </Stack>
      <Group gap="xs" wrap="nowrap">
        <ActionIcon
          variant="default"
          size="lg"
          aria-label={`${label}: one frame back`}
          disabled={value <= low}
          onClick={() => step(-1)}
        >
          −
        </ActionIcon>
        <ActionIcon
          variant="default"
          size="lg"
          aria-label={`${label}: one frame forward`}
          disabled={value >= high}
          onClick={() => step(1)}
        >
          +
        </ActionIcon>
      </Group>
    </Group>
  );
}

export function PhoneMarkerSections({
  markers,
  frames,
  rate,
  onChange,
  onLoopToggle,
}: {
  markers: MarkerFrames;
  frames: number;
  rate: number;
  onChange(next: MarkerFrames): void;
  onLoopToggle(): void;
}) {
  const stepper = (marker: EditorMarker) => (
    <FrameStepper
      key={marker}
      marker={marker}
      markers={markers}
      frames={frames}
      rate={rate}
      onChange={onChange}
    />
  );
  return (
    <Stack gap="md">
      <Stack gap="xs">
        <Title order={4}>Trim</Title>
        {stepper('start')}
        {stepper('end')}
      </Stack>
      <Stack gap="xs">
        <Title order={4}>Loop</Title>
        <Switch label="Enable Loop" checked={markers.loopEnabled} onChange={onLoopToggle} />
        {markers.loopEnabled && stepper('loopStart')}
        {markers.loopEnabled && stepper('loopEnd')}
      </Stack>
    </Stack>
  );
}
