// Section "3. Audio Processing", closed at first: normalising, silence trimming, output rate
// and channels, applied to every sample of the session.
import {
  Badge,
  Group,
  Select,
  Slider,
  Stack,
  Switch,
  Text,
  Title,
  UnstyledButton,
} from '@mantine/core';
import type { ReactNode } from 'react';
import { HelpHover, Knob, parseDecibels, useContextualHelp } from '../../core';
import { AutoSamplerLimits as L, type AutoSamplerConfig } from '../state/types';
import { HELP } from './helpTexts';

// Help on hover and, for keyboard users, on focus too.
function HelpOnFocus({ help, children }: { help: readonly [string, string]; children: ReactNode }) {
  const { showHelp, clearHelp } = useContextualHelp();
  return (
    <HelpHover title={help[0]} text={help[1]}>
      <div
        style={{ display: 'contents' }}
        onFocus={() => showHelp(help[0], help[1])}
        onBlur={clearHelp}
      >
        {children}
      </div>
    </HelpHover>
  );
}

export function thresholdValueText(db: number): string {
  if (db === -60) return `${db} dBFS (recommended)`;
  if (db <= -70) return `${db} dBFS (preserves quiet audio)`;
  return `${db} dBFS (aggressive trimming)`;
}

const numberFormat = new Intl.NumberFormat();
const RATE_CHOICES = L.outputSampleRates.map((rate) => ({
  value: String(rate),
  label: `${numberFormat.format(rate)} Hz`,
}));
const CHANNEL_CHOICES = [
  { value: '1', label: 'Mono (recommended)' },
  { value: '2', label: 'Stereo' },
];

export interface ProcessingProps {
  config: AutoSamplerConfig;
  isRecording: boolean;
  open: boolean;
  onToggle(): void;
  levelShown: number;
  onLevelMove(db: number): void;
  onLevelEnd(db: number): void;
  thresholdShown: number;
  onThresholdMove(db: number): void;
  onThresholdEnd(db: number): void;
  onNormalize(on: boolean): void;
  onTrim(on: boolean): void;
  onRate(rate: number): void;
  onChannels(channels: number): void;
}

export function ProcessingSection(p: ProcessingProps) {
  const { config } = p;
  return (
    <Stack gap="sm" data-section="audio-processing" data-tour="auto-sampler.processing">
      <HelpHover title={HELP.processing[0]} text={HELP.processing[1]}>
        <UnstyledButton onClick={p.onToggle} aria-expanded={p.open}>
          <Group gap="sm">
            <Title order={2} size="h4">
              3. Audio Processing
            </Title>
            <Badge variant="light" color="gray">
              {p.open ? 'Click to collapse' : 'Click to expand'}
            </Badge>
          </Group>
        </UnstyledButton>
      </HelpHover>
      {p.open && (
        <Stack gap="md">
          <Group align="flex-end" gap="xl">
            <HelpOnFocus help={HELP.normalise}>
              <Switch
                label="Normalise"
                description="Adjust volume to consistent peak level"
                checked={config.normalizeEnabled}
                disabled={p.isRecording}
                onChange={(e) => p.onNormalize(e.currentTarget.checked)}
              />
            </HelpOnFocus>
            <HelpHover title={HELP.normaliseLevel[0]} text={HELP.normaliseLevel[1]}>
              <Knob
                label="Target Level"
                value={p.levelShown}
                min={-6}
                max={0}
                step={1}
                defaultValue={0}
                size="sm"
                format={(v) => `${v} dBFS`}
                parse={parseDecibels}
                disabled={p.isRecording || !config.normalizeEnabled}
                onChange={p.onLevelMove}
                onChangeEnd={p.onLevelEnd}
              />
            </HelpHover>
          </Group>
          <HelpOnFocus help={HELP.trim}>
            <Switch
              label="Trim Silence"
              description="Remove silence from start and end"
              checked={config.trimSilenceEnabled}
              disabled={p.isRecording}
              onChange={(e) => p.onTrim(e.currentTarget.checked)}
            />
          </HelpOnFocus>
          <HelpOnFocus help={HELP.threshold}>
            <div>
              <Group justify="space-between">
                <Text size="sm" id="auto-sampler-threshold-label">
                  Threshold
                </Text>
                <Text size="sm" c="dimmed">
                  {p.thresholdShown} dBFS
                </Text>
              </Group>
              <Slider
                min={-80}
                max={-40}
                step={5}
                value={p.thresholdShown}
                marks={[-80, -60, -40].map((value) => ({ value, label: String(value) }))}
                disabled={p.isRecording || !config.trimSilenceEnabled}
                onChange={p.onThresholdMove}
                onChangeEnd={p.onThresholdEnd}
                thumbProps={{
                  'aria-labelledby': 'auto-sampler-threshold-label',
                  'aria-valuetext': thresholdValueText(p.thresholdShown),
                }}
                mb="lg"
              />
            </div>
          </HelpOnFocus>
          <Group grow align="flex-start">
            <HelpOnFocus help={HELP.sampleRate}>
              <Select
                label="Sample Rate"
                description="Output audio quality"
                data={RATE_CHOICES}
                value={String(config.outputSampleRate)}
                disabled={p.isRecording}
                onChange={(v) => p.onRate(v ? Number(v) : 22050)}
                allowDeselect={false}
              />
            </HelpOnFocus>
            <HelpOnFocus help={HELP.channels}>
              <Select
                label="Channels"
                description="Mono or stereo output"
                data={CHANNEL_CHOICES}
                value={String(config.outputChannels)}
                disabled={p.isRecording}
                onChange={(v) => p.onChannels(v ? Number(v) : 1)}
                allowDeselect={false}
              />
            </HelpOnFocus>
          </Group>
          <Text size="sm" c="dimmed">
            These settings apply to all samples in the session. For individual sample adjustments,
            use the Multisample Editor after export.
          </Text>
        </Stack>
      )}
    </Stack>
  );
}
