// Section "1. Input Setup": the audio input with its gain, meter and monitor, the MIDI output
// and channel, the test note, and every notice about devices that are missing or refused.
import {
  Alert,
  Box,
  Button,
  Group,
  Progress,
  Select,
  Stack,
  Switch,
  Text,
  Title,
} from '@mantine/core';
import { HelpHover, Knob, parseDecibels } from '../../core';
import type { MediaErrorInfo } from '../inputs/mediaErrors';
import type { AudioInputOption } from '../inputs/mediaErrors';
import { HELP, testNoteHelp } from './helpTexts';

export const CHANNEL_CHOICES = Array.from({ length: 16 }, (_, i) => ({
  value: String(i + 1),
  label: `Channel ${i + 1}`,
}));

export const gainToDecibels = (gain: number) =>
  gain === 1 ? 0 : Math.round(20 * Math.log10(gain));
export const decibelsToGain = (db: number) => (db === 0 ? 1 : Math.pow(10, db / 20));
export const formatGain = (db: number) => (db === 0 ? '0 dB' : `+${db} dB`);

export function levelColour(level: number): string {
  if (level >= 0.9) return 'red';
  if (level >= 0.7) return 'yellow';
  return 'green';
}

function ErrorAlert({ info, color }: { info: MediaErrorInfo; color: string }) {
  return (
    <Alert color={color} title={color === 'red' ? info.title : undefined}>
      <Text size="sm">{info.body}</Text>
      {info.cta && (
        <Button size="xs" mt="xs" variant="light" onClick={() => void info.cta!.action()}>
          {info.cta.label}
        </Button>
      )}
    </Alert>
  );
}

export interface InputSetupProps {
  isRecording: boolean;
  loading: boolean;
  enumerationError: MediaErrorInfo | null;
  midiInitError: string | null;
  hiddenCount: number;
  inputOptions: AudioInputOption[];
  inputId: string | null;
  onInputChange(id: string | null): void;
  onRetry(): void;
  onRefresh(): void;
  previewError: MediaErrorInfo | null;
  showLoopbackNotice: boolean;
  gainDb: number;
  onGainMove(db: number): void;
  onGainEnd(db: number): void;
  previewActive: boolean;
  level: number;
  monitorEnabled: boolean;
  onMonitorChange(on: boolean): void;
  midiInitialised: boolean;
  outputOptions: { value: string; label: string }[];
  outputId: string | null;
  onOutputChange(id: string | null): void;
  channel: number;
  onChannelChange(channel: number): void;
  testNoteName: string;
  onTestNote(): void;
}

export function InputSetupSection(p: InputSetupProps) {
  const percent = Math.round(p.level * 100);
  const inputPlaceholder = p.loading
    ? 'Loading devices...'
    : p.enumerationError
      ? 'No audio input available'
      : 'Select audio input';
  const outputPlaceholder = !p.midiInitialised
    ? 'Initializing MIDI...'
    : p.outputOptions.length === 0
      ? 'No MIDI outputs found'
      : 'Select MIDI output';
  const [testTitle, testText] = testNoteHelp(p.testNoteName);

  return (
    <Stack gap="sm" data-section="input-setup" data-tour="auto-sampler.input">
      <Group justify="space-between">
        <Title order={2} size="h4">
          1. Input Setup
        </Title>
        <HelpHover title={HELP.refresh[0]} text={HELP.refresh[1]}>
          <Button
            size="xs"
            variant="light"
            onClick={p.onRefresh}
            disabled={p.isRecording || p.loading}
          >
            Refresh Devices
          </Button>
        </HelpHover>
      </Group>

      {p.enumerationError && <ErrorAlert info={p.enumerationError} color="red" />}
      {p.midiInitError && (
        // The title in the text colour: the light variant's yellow title is hard to read.
        <Alert
          color="yellow"
          title="MIDI Initialization Error"
          styles={{ title: { color: 'var(--mantine-color-text)' } }}
        >
          {p.midiInitError}
        </Alert>
      )}
      {p.hiddenCount > 0 && (
        <Alert color="yellow">
          Some audio inputs were hidden because they couldn&apos;t be uniquely identified. Re-grant
          microphone access in System Settings if I&apos;m missing an interface.
        </Alert>
      )}

      <HelpHover title={HELP.audioInput[0]} text={HELP.audioInput[1]}>
        <Select
          label="Audio Input Device"
          data={p.inputOptions}
          value={p.inputId}
          onChange={p.onInputChange}
          // Clicking the chosen device again keeps it: a re-pick must never clear the choice.
          allowDeselect={false}
          placeholder={inputPlaceholder}
          disabled={p.isRecording || p.loading || !!p.enumerationError}
          error={
            !p.inputId && !p.loading && !p.enumerationError ? 'Audio input required' : undefined
          }
        />
      </HelpHover>
      {p.enumerationError && (
        // Wraps rather than clips when the text is large.
        <Button
          size="xs"
          variant="light"
          onClick={p.onRetry}
          disabled={p.loading}
          h="auto"
          mih={30}
          styles={{ label: { whiteSpace: 'normal', textAlign: 'center' } }}
        >
          Retry Device Detection
        </Button>
      )}
      {p.previewError && <ErrorAlert info={p.previewError} color="yellow" />}
      {p.showLoopbackNotice && (
        <Text size="sm" c="dimmed">
          No audio loopback device detected. See the <b>Setup Guide</b> above for installation
          instructions.
        </Text>
      )}

      {p.inputId && (
        <Group align="flex-end" gap="lg" wrap="nowrap">
          <HelpHover title={HELP.inputGain[0]} text={HELP.inputGain[1]}>
            <Knob
              label="Input Gain"
              value={p.gainDb}
              min={0}
              max={24}
              step={3}
              defaultValue={0}
              size="sm"
              disabled={p.isRecording}
              format={formatGain}
              parse={parseDecibels}
              onChange={p.onGainMove}
              onChangeEnd={p.onGainEnd}
            />
          </HelpHover>
          {!p.isRecording && (
            <Box style={{ flex: 1 }}>
              <HelpHover title={HELP.meter[0]} text={HELP.meter[1]}>
                <Group justify="space-between" mb={4}>
                  <Text size="sm" id="auto-sampler-level-label">
                    Input level
                  </Text>
                  <Text size="sm" c="dimmed">
                    {p.previewActive ? `${percent}%` : 'idle'}
                  </Text>
                </Group>
                <Progress.Root>
                  <Progress.Section
                    value={p.previewActive ? percent : 0}
                    color={levelColour(p.level)}
                    aria-labelledby="auto-sampler-level-label"
                    aria-valuetext={`${p.previewActive ? percent : 0} percent`}
                  />
                </Progress.Root>
              </HelpHover>
            </Box>
          )}
        </Group>
      )}

      <HelpHover title={HELP.monitor[0]} text={HELP.monitor[1]}>
        <Switch
          label="Monitor input through speakers"
          description="Hear input live. May feedback if mic and speakers share a room."
          checked={p.monitorEnabled}
          onChange={(e) => p.onMonitorChange(e.currentTarget.checked)}
        />
      </HelpHover>

      <HelpHover title={HELP.midiOutput[0]} text={HELP.midiOutput[1]}>
        <Select
          label="MIDI Output Device"
          data={p.outputOptions}
          value={p.outputId}
          onChange={p.onOutputChange}
          allowDeselect={false}
          placeholder={outputPlaceholder}
          disabled={p.isRecording || !p.midiInitialised}
          error={!p.outputId && p.midiInitialised ? 'MIDI output required' : undefined}
        />
      </HelpHover>
      {p.midiInitialised && p.outputOptions.length === 0 && (
        <Text size="sm" c="dimmed">
          No MIDI output devices found. See the <b>Setup Guide</b> above for virtual MIDI setup
          instructions.
        </Text>
      )}

      <Group align="flex-end" grow>
        <HelpHover title={HELP.midiChannel[0]} text={HELP.midiChannel[1]}>
          <Select
            label="MIDI Channel"
            data={CHANNEL_CHOICES}
            value={String(p.channel)}
            onChange={(v) => p.onChannelChange(v ? Number(v) : 1)}
            allowDeselect={false}
            disabled={p.isRecording}
          />
        </HelpHover>
        <HelpHover title={testTitle} text={testText}>
          {/* half the row beside the channel: at the larger text sizes the label wraps */}
          <Button
            variant="light"
            onClick={p.onTestNote}
            disabled={p.isRecording || !p.outputId}
            styles={{ label: { whiteSpace: 'normal', textAlign: 'center' } }}
          >
            Test Note ({p.testNoteName})
          </Button>
        </HelpHover>
      </Group>
    </Stack>
  );
}
