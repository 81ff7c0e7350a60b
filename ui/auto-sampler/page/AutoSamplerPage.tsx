// The page of "/auto-sampler": the set-up guide, the configuration, the recording and the
// results, sharing one MIDI hook instance for the page.
import { Container, Stack, Title } from '@mantine/core';
import { useEffect } from 'react';
import { useContextualHelp } from '../../core';
import { midiNoteToName } from '../../audio';
import { useEditorNoteMapping } from '../editor/editorIntake';
import { LoopbackSetupGuide } from '../guide/LoopbackSetupGuide';
import { useWebMidi } from '../../midi-input';
import { AutoSamplerConfigPanel, TEST_NOTE } from '../panel/AutoSamplerConfigPanel';
import { AutoSamplerRecordingPanel } from '../recording/AutoSamplerRecordingPanel';
import { AutoSamplerResults } from '../results/AutoSamplerResults';
import { useAutoSampler } from '../state/AutoSamplerProvider';
import { useSetupDetection } from './useSetupDetection';

const PAGE_HELP_MS = 10_000;

export function AutoSamplerPage() {
  const webMidi = useWebMidi();
  const { state } = useAutoSampler();
  const { hasLoopbackDevice, hasMidiDevices } = useSetupDetection(
    state.config.audioInputDeviceId,
    state.config.midiOutputDeviceId,
  );
  const { showHelp, clearHelp } = useContextualHelp();
  const testNoteName = midiNoteToName(TEST_NOTE, useEditorNoteMapping());
  useEffect(() => {
    showHelp(
      'Auto-Sampler',
      'Automatically record samples from hardware synths or VSTs by sending MIDI notes and capturing audio input. Configure note range and timing, then start recording. The Auto-Sampler will play each note, record the audio, process it (normalize, trim) and prepare it for export to the Multisample Editor.',
    );
    const timer = setTimeout(clearHelp, PAGE_HELP_MS);
    return () => clearTimeout(timer);
  }, [showHelp, clearHelp]);

  return (
    <Container size="xl" py="xl">
      <Stack gap="md">
        <Title order={1} size="h3" fw={500}>
          Auto-Sampler
        </Title>
        <LoopbackSetupGuide
          hasLoopbackDevice={hasLoopbackDevice}
          hasMidiDevices={hasMidiDevices}
          testNoteName={testNoteName}
        />
        <AutoSamplerConfigPanel webMidi={webMidi} />
        <AutoSamplerRecordingPanel webMidi={webMidi} />
        <AutoSamplerResults />
      </Stack>
    </Container>
  );
}
