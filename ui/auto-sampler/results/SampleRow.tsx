// One recorded note in the results: name, status, waveform, error, preview and retake.
import { ActionIcon, Badge, Group, Paper, Stack, Text } from '@mantine/core';
import { HelpHover, LineIcon } from '../../core';
import { midiNoteToName, type MidiNoteMapping } from '../../audio';
import { filledBadgeColour, useErrorTextColour, useStatusTextColour } from '../../core';
import { NOTHING_RECORDED } from '../recording/recordingTexts';
import type { RecordedSample, SampleStatus } from '../state/types';
import { WaveformThumbnail } from '../../waveform';
import { ICONS } from './icons';

const BADGES: Record<SampleStatus, [string, string]> = {
  pending: ['gray', 'Pending'],
  recording: ['orange', 'Recording'],
  processing: ['yellow', 'Processing'],
  complete: ['green', 'Complete'],
  error: ['red', 'Error'],
  silent: ['orange', 'Silent'],
};

export interface SampleRowProps {
  sample: RecordedSample;
  onPlay(sample: RecordedSample): void;
  onRetake(midiNote: number): void;
  midiNoteMapping: MidiNoteMapping;
  /** Retakes wait while another capture is running, so captures stay one at a time. */
  retakeBlocked?: boolean;
}

export function SampleRow({
  sample,
  onPlay,
  onRetake,
  midiNoteMapping,
  retakeBlocked = false,
}: SampleRowProps) {
  const name = midiNoteToName(sample.midiNote, midiNoteMapping);
  const [color, label] = BADGES[sample.status] ?? ['gray', 'Unknown'];
  const errorColour = useErrorTextColour();
  const warningColour = useStatusTextColour('orange');
  const busy = sample.status === 'recording' || sample.status === 'processing';
  return (
    <Paper withBorder p="sm" data-note={sample.midiNote}>
      <Stack gap="xs">
        <Group justify="space-between" gap="xs">
          <Text fw={700}>{name}</Text>
          {/* never squeezed: at large text sizes the badge keeps its whole word */}
          <Badge
            color={filledBadgeColour(color)}
            variant="filled"
            autoContrast
            styles={{ root: { flexShrink: 0, maxWidth: 'none', overflow: 'visible' } }}
          >
            {label}
          </Badge>
        </Group>
        {sample.audioBuffer && (
          <HelpHover
            title="Sample Waveform"
            text={`Visual representation of the recorded sample for ${name}. Click the play button to preview.`}
          >
            <WaveformThumbnail audioBuffer={sample.audioBuffer} height={60} />
          </HelpHover>
        )}
        {sample.status === 'silent' && (
          <Text size="sm" c={warningColour}>
            {NOTHING_RECORDED}
          </Text>
        )}
        {sample.status === 'error' && sample.error && (
          <Text size="sm" c={errorColour}>
            {sample.error}
          </Text>
        )}
        <Group justify="space-between">
          <Group gap="xs">
            <HelpHover title="Play Sample" text={`Preview the recorded audio for ${name}.`}>
              <ActionIcon
                variant="light"
                aria-label={`Play sample ${name}`}
                disabled={!sample.audioBuffer}
                onClick={() => onPlay(sample)}
              >
                <LineIcon d={ICONS.play} />
              </ActionIcon>
            </HelpHover>
            <HelpHover
              title="Retake Sample"
              text="Re-record this specific note if the result is unsatisfactory."
            >
              <ActionIcon
                variant="light"
                aria-label={`Retake sample ${name}`}
                disabled={busy || retakeBlocked}
                onClick={() => onRetake(sample.midiNote)}
              >
                <LineIcon d={ICONS.retake} />
              </ActionIcon>
            </HelpHover>
          </Group>
          {sample.duration !== undefined && (
            <Text size="sm" c="dimmed">
              {sample.duration.toFixed(2)}s
            </Text>
          )}
        </Group>
      </Stack>
    </Paper>
  );
}
