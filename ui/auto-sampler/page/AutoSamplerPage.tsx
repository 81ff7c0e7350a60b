// The page of "/auto-sampler": one MIDI hook instance for the page, handed to the panel.
import { Stack, Text, Title } from '@mantine/core';
import { useWebMidi } from '../midi/useWebMidi';
import { AutoSamplerConfigPanel } from '../panel/AutoSamplerConfigPanel';
import { AutoSamplerRecordingPanel } from '../recording/AutoSamplerRecordingPanel';

export function AutoSamplerPage() {
  const webMidi = useWebMidi();
  return (
    <Stack gap="md" p="md">
      <div>
        <Title order={2}>Auto-Sampler</Title>
        <Text size="sm" c="dimmed">
          Record a MIDI instrument note by note into an EP-40 Riddim multisample.
        </Text>
      </div>
      <AutoSamplerConfigPanel webMidi={webMidi} />
      <AutoSamplerRecordingPanel webMidi={webMidi} />
    </Stack>
  );
}
