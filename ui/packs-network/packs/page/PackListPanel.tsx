// The left panel of the packs page: create and import buttons, the tag filter and one row
// per pack.
import {
  ActionIcon,
  Group,
  MultiSelect,
  Paper,
  ScrollArea,
  Stack,
  Text,
  Title,
  Tooltip,
  UnstyledButton,
} from '@mantine/core';
import { LineIcon } from '../../../core';
import { EmptyPackActions } from './EmptyPackActions';
import type { SamplePackSummary } from '../../../library';
import { PACK_ICONS } from './packIcons';
import {
  PACK_BUSY_TEXT,
  filterPacksByTags,
  formatPackDate,
  packTagChoices,
  sampleCountText,
  sizeText,
} from './packPageText';

export interface PackListPanelProps {
  packs: SamplePackSummary[];
  loading: boolean;
  selectedId: string | null;
  tagFilter: string[];
  onTagFilter(tags: string[]): void;
  onSelect(id: string): void;
  onNewPack(): void;
  /** Absent where the build cannot read folders or files from disk. */
  onImportFolder?: () => void;
  onImportZip?: () => void;
  busy: boolean;
  importing: boolean;
  phone: boolean;
}

function IconAction(props: {
  tip: string;
  label: string;
  icon: string;
  onClick(): void;
  disabled: boolean;
  /** Busy with its own work: shown still, not spinning (see the README). */
  working?: boolean;
  phone: boolean;
}) {
  return (
    <Tooltip label={props.disabled && !props.working ? PACK_BUSY_TEXT : props.tip}>
      <ActionIcon
        variant={props.working ? 'light' : 'default'}
        size={props.phone ? 'xl' : 'lg'}
        aria-label={props.label}
        aria-busy={props.working || undefined}
        onClick={props.onClick}
        disabled={props.disabled}
      >
        <LineIcon d={props.icon} size={props.phone ? 22 : 18} />
      </ActionIcon>
    </Tooltip>
  );
}

export function PackListPanel(props: PackListPanelProps) {
  const { packs, busy, phone } = props;
  const choices = packTagChoices(packs);
  const shown = filterPacksByTags(packs, props.tagFilter);
  return (
    <Paper
      withBorder
      p="sm"
      w={phone ? '100%' : 320}
      mah={phone ? 260 : undefined}
      style={{ flexShrink: 0, display: 'flex', flexDirection: 'column' }}
      data-tour="sample-packs.list"
    >
      <Group justify="space-between" mb="xs" wrap="nowrap">
        <Title order={1} size="h4">
          Sample Packs
        </Title>
        <Group gap={6} data-tour="sample-packs.create" wrap="nowrap">
          {props.onImportFolder && (
            <IconAction
              tip="Import folder of audio"
              label="Import sample pack from folder"
              icon={PACK_ICONS.folder}
              onClick={props.onImportFolder}
              disabled={busy}
              working={props.importing}
              phone={phone}
            />
          )}
          {props.onImportZip && (
            <IconAction
              tip="Import pack from .zip"
              label="Import sample pack from a zip archive"
              icon={PACK_ICONS.zip}
              onClick={props.onImportZip}
              disabled={busy}
              working={props.importing}
              phone={phone}
            />
          )}
          <IconAction
            tip="New empty pack"
            label="New empty pack"
            icon={PACK_ICONS.plus}
            onClick={props.onNewPack}
            disabled={busy}
            phone={phone}
          />
        </Group>
      </Group>
      {choices.length > 0 && (
        <MultiSelect
          mb="xs"
          aria-label="Filter by tag"
          placeholder={props.tagFilter.length === 0 ? 'Filter by tag' : undefined}
          data={choices}
          value={props.tagFilter}
          onChange={props.onTagFilter}
          clearable
        />
      )}
      {/* A column of its own, so the rows scroll inside the panel's height cap (on a phone the
          panel has no set height, and a plain 100% viewport would grow past the cap, clipped) */}
      <ScrollArea
        style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}
        styles={{ viewport: { flex: 1, minHeight: 0 } }}
      >
        {props.loading ? (
          <Text size="sm">Loading packs...</Text>
        ) : packs.length === 0 ? (
          <Stack gap="xs" align="flex-start">
            <Text fw={600}>No packs yet</Text>
            <Text size="sm">
              Save your favourite samples as packs to push them to any EP device in one go.
            </Text>
            <EmptyPackActions
              busy={busy}
              onNewPack={props.onNewPack}
              onImportFolder={props.onImportFolder}
              folderLabel="From folder..."
            />
          </Stack>
        ) : shown.length === 0 ? (
          <Text size="sm">No packs match the selected tags.</Text>
        ) : (
          <Stack gap={4}>
            {shown.map((p) => {
              const selected = p.id === props.selectedId;
              return (
                <UnstyledButton
                  key={p.id}
                  aria-current={selected ? 'true' : undefined}
                  onClick={() => props.onSelect(p.id)}
                  p="xs"
                  style={{
                    borderRadius: 6,
                    border: `1px solid ${selected ? 'var(--mantine-primary-color-filled)' : 'transparent'}`,
                    background: selected ? 'var(--mantine-primary-color-light)' : undefined,
                  }}
                >
                  <Text fw={600} size="sm" truncate>
                    {p.name}
                  </Text>
                  <Text size="xs">
                    {sampleCountText(p.sampleCount)} • {sizeText(p.totalBytes)} •{' '}
                    {formatPackDate(p.createdAt)}
                  </Text>
                </UnstyledButton>
              );
            })}
          </Stack>
        )}
      </ScrollArea>
    </Paper>
  );
}
