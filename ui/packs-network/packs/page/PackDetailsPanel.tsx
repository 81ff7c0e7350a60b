// The right panel of the packs page: the chosen pack's name, badges, actions and samples,
// or what to do when nothing is chosen.
import { Badge, Button, Group, Paper, Stack, Text, Title, Tooltip } from '@mantine/core';
import type { ReactNode } from 'react';
import { EmptyPackActions } from './EmptyPackActions';
import type { SamplePack, SamplePackSummary } from '../packTypes';
import { PACK_BUSY_TEXT, sampleCountText, sizeText } from './packPageText';

export interface PackDetailsPanelProps {
  pack: SamplePack | null;
  summary: SamplePackSummary | null;
  hasPacks: boolean;
  busy: boolean;
  pushTip: string;
  canPush: boolean;
  onPush(): void;
  onExport(): void;
  onEdit(): void;
  onDuplicate(): void;
  onDelete(): void;
  onNewPack(): void;
  onImportFolder?: () => void;
  samples: ReactNode;
}

function Action(props: {
  tip?: string;
  busy: boolean;
  disabled?: boolean;
  onClick(): void;
  children: ReactNode;
  color?: string;
}) {
  const button = (
    <Button
      size="xs"
      variant={props.color ? 'filled' : 'default'}
      color={props.color}
      onClick={props.onClick}
      disabled={props.busy || props.disabled}
    >
      {props.children}
    </Button>
  );
  const tip = props.busy ? PACK_BUSY_TEXT : props.tip;
  return tip ? <Tooltip label={tip}>{button}</Tooltip> : button;
}

export function PackDetailsPanel(props: PackDetailsPanelProps) {
  const { pack, busy } = props;
  if (!pack) {
    return (
      <Paper withBorder p="md" style={{ flex: 1 }}>
        {props.hasPacks ? (
          <Text size="sm">Select a pack to see its samples.</Text>
        ) : (
          <Stack gap="xs" align="flex-start">
            <Text size="sm">Create your first pack to get started.</Text>
            <EmptyPackActions
              busy={busy}
              onNewPack={props.onNewPack}
              onImportFolder={props.onImportFolder}
              folderLabel="Import folder..."
            />
          </Stack>
        )}
      </Paper>
    );
  }
  const empty = pack.samples.length === 0;
  const count = props.summary?.sampleCount ?? pack.samples.length;
  const bytes = props.summary?.totalBytes ?? 0;
  return (
    <Paper withBorder p="md" style={{ flex: 1, minWidth: 0 }}>
      <Stack gap="sm">
        <Stack gap={4}>
          <Title order={2} size="h3">
            {pack.name}
          </Title>
          {pack.description && <Text size="sm">{pack.description}</Text>}
          <Group gap={6}>
            <Badge variant="light">{sampleCountText(count)}</Badge>
            <Badge variant="light">{sizeText(bytes)}</Badge>
            {(pack.tags ?? []).map((tag) => (
              <Badge key={tag} variant="outline">
                {tag}
              </Badge>
            ))}
          </Group>
        </Stack>
        <Group gap="xs" data-tour="sample-packs.actions">
          <Action
            tip={props.pushTip}
            busy={busy}
            disabled={!props.canPush || empty}
            onClick={props.onPush}
            color="blue.8"
          >
            Push to Device
          </Action>
          <Action
            tip={empty ? 'Add samples to export' : 'Export pack as .zip'}
            busy={busy}
            disabled={empty}
            onClick={props.onExport}
          >
            Export
          </Action>
          <Action busy={busy} onClick={props.onEdit}>
            Edit details
          </Action>
          <Action busy={busy} onClick={props.onDuplicate}>
            Duplicate
          </Action>
          <Action busy={busy} onClick={props.onDelete}>
            Delete pack
          </Action>
        </Group>
        {empty ? (
          <Stack gap={4}>
            <Text fw={600}>This pack is empty.</Text>
            <Text size="sm">
              Multi-select samples in File Manager and choose "Save as Pack..." to add to a pack, or
              import a folder of WAVs.
            </Text>
          </Stack>
        ) : (
          props.samples
        )}
      </Stack>
    </Paper>
  );
}
