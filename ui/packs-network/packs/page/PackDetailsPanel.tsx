// The right panel of the packs page: the chosen pack's name, badges, actions and samples,
// or what to do when nothing is chosen.
import { Badge, Button, Group, Paper, Stack, Text, Title, Tooltip } from '@mantine/core';
import { useRef, useState, type DragEvent, type ReactNode } from 'react';
import { ADD_FILES_ACCEPT } from '../addToPack';
import { EmptyPackActions } from './EmptyPackActions';
import type { SamplePack, SamplePackSummary } from '../../../library';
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
  /** Audio files from the computer, chosen or dropped, for the pack on show. */
  onAddFiles(files: File[]): void;
  samples: ReactNode;
}

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer.types).includes('Files');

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
  const chooser = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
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
  const drop = {
    onDragOver: (event: DragEvent) => {
      if (!carriesFiles(event) || busy) return;
      event.preventDefault();
      setDragging(true);
    },
    onDragLeave: () => setDragging(false),
    onDrop: (event: DragEvent) => {
      setDragging(false);
      if (!carriesFiles(event) || busy) return;
      event.preventDefault();
      props.onAddFiles(Array.from(event.dataTransfer.files));
    },
  };
  return (
    <Paper
      withBorder
      p="md"
      style={{
        flex: 1,
        minWidth: 0,
        outline: dragging ? '2px dashed var(--mantine-primary-color-filled)' : undefined,
      }}
      data-testid="pack-details"
      {...drop}
    >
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
            tip="Add audio files from your computer (you can also drop them here)"
            busy={busy}
            onClick={() => chooser.current?.click()}
          >
            Add files...
          </Action>
          <input
            ref={chooser}
            type="file"
            multiple
            accept={ADD_FILES_ACCEPT}
            hidden
            aria-label="Choose audio files to add to the pack"
            onChange={(event) => {
              const chosen = Array.from(event.currentTarget.files ?? []);
              event.currentTarget.value = '';
              if (chosen.length > 0) props.onAddFiles(chosen);
            }}
          />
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
              Fill it from your computer with "Add files..." or by dropping audio files here. With a
              device connected, you can also multi-select samples in File Manager and choose "Save
              as Pack...".
            </Text>
          </Stack>
        ) : (
          props.samples
        )}
      </Stack>
    </Paper>
  );
}
