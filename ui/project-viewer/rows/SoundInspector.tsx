// A read-only look at one pad: its waveform with the trimmed region and its parameters.
import { Badge, Button, Group, Modal, Table, Tabs, Text } from '@mantine/core';
import { usePlayback } from '../../audio';
import type { GroupLetter, ProjectPad } from '../../project-codec';
import {
  WaveformDisplay,
  getCachedPadSampleRate,
  useElementWidth,
  useWaveformCache,
} from '../../waveform';
import { basicRows, padPreviewSettings, padTrim, technicalRows } from './inspectorRows';

const TYPE_COLOURS = { loop: 'blue', synth: 'grape', sample: 'green' } as const;

function Rows({ rows }: { rows: [string, string][] }) {
  return (
    <Table withRowBorders={false} verticalSpacing={4}>
      <Table.Tbody>
        {rows.map(([label, value]) => (
          <Table.Tr key={label}>
            <Table.Th style={{ width: 160 }}>{label}</Table.Th>
            <Table.Td>{value}</Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

export function SoundInspector({
  pad,
  group,
  onClose,
}: {
  pad: ProjectPad | null;
  group: GroupLetter;
  onClose(): void;
}) {
  const { audioBuffer } = useWaveformCache(pad?.soundId ?? null, !!pad);
  const player = usePlayback();
  const [measure, width] = useElementWidth();
  const trim = pad ? padTrim(pad) : null;
  const nativeRate = pad ? getCachedPadSampleRate(pad.soundId) || 44100 : 44100;
  const inPoint = trim ? trim.start / nativeRate : undefined;
  const outPoint = trim ? (trim.start + trim.length) / nativeRate : undefined;

  const preview = () => {
    if (!pad || !audioBuffer) return;
    const { gainDb, playbackRate } = padPreviewSettings(pad);
    void player.play(audioBuffer, {
      gain: gainDb,
      playbackRate,
      startTime: inPoint ?? 0,
      duration: inPoint !== undefined && outPoint !== undefined ? outPoint - inPoint : undefined,
    });
  };
  const close = () => {
    player.stop();
    onClose();
  };

  return (
    <Modal
      opened={!!pad}
      onClose={close}
      size="lg"
      title={
        <Group gap="xs">
          <Text fw={700}>Sound Inspector</Text>
          <Badge variant="light" color="gray">
            Read-Only
          </Badge>
        </Group>
      }
    >
      {pad && (
        <>
          <Text fw={600}>{pad.soundName || `Sound ${pad.soundId}`}</Text>
          <Group gap={6} mb="sm">
            <Text size="sm">Pad {pad.padNumber}</Text>
            <Text size="sm">•</Text>
            <Text size="sm">Group {group.toUpperCase()}</Text>
            <Text size="sm">•</Text>
            <Badge size="sm" color={TYPE_COLOURS[pad.padType]}>
              {pad.padType}
            </Badge>
          </Group>
          <div ref={measure} data-testid="inspector-waveform">
            {audioBuffer ? (
              <WaveformDisplay
                audioBuffer={audioBuffer}
                width={Math.max(100, width)}
                height={100}
                showTimeRuler
                showLoop={false}
                inPoint={inPoint}
                outPoint={outPoint}
              />
            ) : (
              <Text size="sm" c="dimmed">
                No audio for this sound is stored on this computer.
              </Text>
            )}
          </div>
          <Tabs defaultValue="basic" mt="sm">
            <Tabs.List>
              <Tabs.Tab value="basic">Basic Parameters</Tabs.Tab>
              <Tabs.Tab value="technical">Technical Details</Tabs.Tab>
            </Tabs.List>
            <Tabs.Panel value="basic">
              <Rows rows={basicRows(pad)} />
            </Tabs.Panel>
            <Tabs.Panel value="technical">
              <Rows rows={technicalRows(pad)} />
            </Tabs.Panel>
          </Tabs>
          <Group justify="space-between" mt="md">
            <Button onClick={preview} disabled={!audioBuffer}>
              Preview Sound
            </Button>
            <Button variant="default" onClick={close}>
              Close
            </Button>
          </Group>
          <Text size="xs" c="dimmed" mt="sm">
            This is a read-only view. Parameter editing will be added in a future update.
          </Text>
        </>
      )}
    </Modal>
  );
}
