// One stem's row of the results table: its number, tick, icon and name, the thumbnail that
// plays it alone, mute and solo, and its actions (alone, the editor, the batch processor,
// export).
import { ActionIcon, Button, Checkbox, Group, Menu, Table, Text, Tooltip } from '@mantine/core';
import { LineIcon } from '../core';
import { toggled } from './resultsView';
import { STEM_ICONS } from './stemIcons';
import { StemThumbnail } from './StemThumbnail';
import type { useStemHandOffs } from './useStemHandOffs';
import type { useStemsPlayback } from './useStemsPlayback';
import type { PeakColumn } from './wav';

export const tickedBg = (ticked: boolean) =>
  ticked ? 'var(--mantine-primary-color-light)' : undefined;

export interface StemRowProps {
  s: { key: string; name: string; index: number; label: string };
  selectable: boolean;
  ticked: boolean;
  onTick(): void;
  peaks: PeakColumn[] | undefined;
  thumbFailed: boolean;
  error: string | undefined;
  listening: ReturnType<typeof useStemsPlayback>;
  handOffs: Pick<
    ReturnType<typeof useStemHandOffs>,
    'editor' | 'openInEditor' | 'receiver' | 'sendStem' | 'exportStem'
  >;
}

export function StemRow({
  s,
  selectable,
  ticked,
  onTick,
  peaks: stemPeaks,
  thumbFailed,
  error,
  listening,
  handOffs,
}: StemRowProps) {
  const { muted, setMuted, soloed, setSoloed, auditioning, auditionProgress, toggleAudition } =
    listening;
  const { editor, openInEditor, receiver, sendStem, exportStem } = handOffs;
  const broken = thumbFailed || !!error;
  return (
    <Table.Tr bg={tickedBg(ticked)}>
      <Table.Td>{s.index}</Table.Td>
      {selectable && (
        <Table.Td>
          <Checkbox aria-label={`Select ${s.label}`} checked={ticked} onChange={onTick} />
        </Table.Td>
      )}
      <Table.Td>
        <Group gap={6} wrap="nowrap">
          <LineIcon d={STEM_ICONS[s.key] ?? STEM_ICONS.other} size={18} />
          <Text size="sm">{s.label}</Text>
        </Group>
      </Table.Td>
      <Table.Td>
        <StemThumbnail
          label={s.label}
          peaks={stemPeaks}
          failed={thumbFailed}
          disabled={!!error}
          auditioning={auditioning === s.key}
          progress={auditionProgress}
          onPress={() => void toggleAudition(s.key)}
        />
        {error && (
          <Text size="xs" c="red.8">
            {error}
          </Text>
        )}
      </Table.Td>
      <Table.Td>
        <Group gap={4} wrap="nowrap">
          <Checkbox
            label="Mute"
            aria-label={`Mute ${s.label}`}
            checked={muted.has(s.key) && soloed.size === 0}
            onChange={() => setMuted((m) => toggled(m, s.key))}
          />
          <Checkbox
            label="Solo"
            aria-label={`Solo ${s.label}`}
            checked={soloed.has(s.key)}
            onChange={() => setSoloed((m) => toggled(m, s.key))}
          />
        </Group>
      </Table.Td>
      <Table.Td>
        <Group gap={4} wrap="nowrap">
          <Tooltip label={auditioning === s.key ? 'Pause' : 'Play just this stem'}>
            <ActionIcon
              variant="default"
              size="lg"
              aria-label={`${auditioning === s.key ? 'Pause' : 'Play'} ${s.label} alone`}
              disabled={broken}
              onClick={() => void toggleAudition(s.key)}
            >
              <span aria-hidden>{auditioning === s.key ? '❚❚' : '▶'}</span>
            </ActionIcon>
          </Tooltip>
          {editor && (
            <Tooltip label="Open in the Sample Editor">
              <Button
                variant="default"
                size="compact-md"
                aria-label={`Edit ${s.label} in the Sample Editor`}
                onClick={() => openInEditor(s.key, s.name)}
              >
                Edit
              </Button>
            </Tooltip>
          )}
          <Menu position="bottom-end">
            <Menu.Target>
              <ActionIcon variant="default" size="lg" aria-label={`More actions for ${s.label}`}>
                <span aria-hidden>⋯</span>
              </ActionIcon>
            </Menu.Target>
            <Menu.Dropdown>
              {receiver && (
                <Menu.Item onClick={() => void sendStem(s.key, s.name)}>
                  Send to Batch Processor
                </Menu.Item>
              )}
              <Menu.Item onClick={() => void exportStem(s.key, s.name)}>Export as WAV</Menu.Item>
            </Menu.Dropdown>
          </Menu>
        </Group>
      </Table.Td>
    </Table.Tr>
  );
}
