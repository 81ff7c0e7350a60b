// The table of "Your Backups": one row per backup (its age, device, kind and tags, size and
// contents) with its actions, and the tick boxes of select mode.
import {
  ActionIcon,
  Badge,
  Button,
  Checkbox,
  Group,
  Menu,
  Table,
  Text,
  Tooltip,
} from '@mantine/core';
import { getDevicePrefs } from '../../device';
import { formatFileSize } from '../../project-codec';
import type { DeviceBackupSummary } from '../library/deviceBackupLibrary';
import { contentsText, deviceNameOf } from './backupListing';
import { formatBackupAge } from './formatBackupAge';

export interface BackupRowActions {
  restore(item: DeviceBackupSummary): void;
  loadProjects(item: DeviceBackupSummary): void;
  togglePin(item: DeviceBackupSummary): void;
  editTags(item: DeviceBackupSummary): void;
  exportCopy(item: DeviceBackupSummary): void;
  remove(item: DeviceBackupSummary): void;
}

export interface BackupLibraryTableProps {
  rows: readonly DeviceBackupSummary[];
  /** Every listed backup's count, for the select-all box. */
  listed: number;
  chosen: number;
  selecting: boolean;
  selected: ReadonlySet<string>;
  onToggleOne(id: string): void;
  onToggleAll(): void;
  /** The list shows one device's backups: no device column. */
  showingDevice: boolean;
  connected: boolean;
  actionsOff: boolean;
  actions: BackupRowActions;
  dateOf(item: DeviceBackupSummary): string;
}

export function BackupLibraryTable({
  rows,
  listed,
  chosen,
  selecting,
  selected,
  onToggleOne,
  onToggleAll,
  showingDevice,
  ...row
}: BackupLibraryTableProps) {
  return (
    // no width of its own beyond its cells': in the program's first window, the Guide open,
    // a row's buttons go under one another rather than the table out of view at the side
    <Table.ScrollContainer minWidth={0}>
      <Table verticalSpacing={6}>
        <Table.Thead>
          <Table.Tr>
            {selecting && (
              <Table.Th w={40}>
                <Checkbox
                  aria-label="Select all backups"
                  checked={chosen > 0 && chosen === listed}
                  indeterminate={chosen > 0 && chosen < listed}
                  onChange={onToggleAll}
                />
              </Table.Th>
            )}
            <Table.Th>Date</Table.Th>
            {!showingDevice && <Table.Th>Device</Table.Th>}
            <Table.Th>Type</Table.Th>
            <Table.Th>Size</Table.Th>
            <Table.Th>Actions</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {rows.map((item) => (
            <Table.Tr key={item.id}>
              {selecting && (
                <Table.Td>
                  <Checkbox
                    aria-label={`Select the backup from ${row.dateOf(item)}`}
                    checked={selected.has(item.id)}
                    onChange={() => onToggleOne(item.id)}
                  />
                </Table.Td>
              )}
              <Table.Td>
                <Tooltip label={row.dateOf(item)}>
                  <Text size="sm" tabIndex={0}>
                    {formatBackupAge(item.createdAt)}
                  </Text>
                </Tooltip>
              </Table.Td>
              {!showingDevice && (
                <Table.Td>
                  <DeviceCell item={item} />
                </Table.Td>
              )}
              <Table.Td>
                <KindBadges item={item} />
              </Table.Td>
              <Table.Td>
                <Text size="sm">{formatFileSize(item.sizeBytes)}</Text>
                {contentsText(item) && (
                  <Text size="xs" c="dimmed" data-testid="backup-contents">
                    {contentsText(item)}
                  </Text>
                )}
              </Table.Td>
              <Table.Td>
                <RowActions item={item} {...row} />
              </Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
    </Table.ScrollContainer>
  );
}

function DeviceCell({ item }: { item: DeviceBackupSummary }) {
  const { name, model } = deviceNameOf(item, getDevicePrefs(item.serial).nickname);
  return (
    <>
      <Text size="sm">{name}</Text>
      {model && (
        <Text size="xs" c="dimmed">
          {model}
        </Text>
      )}
      {item.serial !== 'unknown' && (
        <Text size="xs" ff="monospace">
          {item.serial}
        </Text>
      )}
    </>
  );
}

function KindBadges({ item }: { item: DeviceBackupSummary }) {
  return (
    <Group gap={4}>
      <Badge variant="light">{item.type === 'full' ? 'Full device' : 'Project'}</Badge>
      {item.pinned && <Badge color="teal">Kept</Badge>}
      {item.partial && (
        <Tooltip label="The device could not give everything when this backup was made">
          <Badge color="yellow">Partial</Badge>
        </Tooltip>
      )}
      {item.tags?.map((tag) => (
        <Badge key={tag} variant="outline" color="gray">
          {tag}
        </Badge>
      ))}
    </Group>
  );
}

function RowActions({
  item,
  connected,
  actionsOff,
  actions,
  dateOf,
}: {
  item: DeviceBackupSummary;
  connected: boolean;
  actionsOff: boolean;
  actions: BackupRowActions;
  dateOf(item: DeviceBackupSummary): string;
}) {
  return (
    <Group gap={4}>
      <Tooltip label={connected ? 'Restore this backup' : 'Connect a device to restore'}>
        <Button
          size="xs"
          variant="light"
          disabled={!connected || actionsOff}
          onClick={() => actions.restore(item)}
        >
          Restore
        </Button>
      </Tooltip>
      <Tooltip label="Import all projects to your Project Library">
        <Button
          size="xs"
          variant="default"
          disabled={actionsOff}
          onClick={() => actions.loadProjects(item)}
        >
          Load projects
        </Button>
      </Tooltip>
      <Menu position="bottom-end">
        <Menu.Target>
          <ActionIcon
            variant="subtle"
            aria-label={`More actions for the backup from ${dateOf(item)}`}
            disabled={actionsOff}
          >
            ⋯
          </ActionIcon>
        </Menu.Target>
        <Menu.Dropdown>
          <Menu.Item onClick={() => actions.togglePin(item)}>
            {item.pinned ? 'Unpin (allow auto-removal)' : 'Keep (never auto-remove)'}
          </Menu.Item>
          <Menu.Item onClick={() => actions.editTags(item)}>Edit tags</Menu.Item>
          <Menu.Item onClick={() => actions.exportCopy(item)}>Export a copy to disk</Menu.Item>
          <Menu.Item color="red" onClick={() => actions.remove(item)}>
            Delete backup
          </Menu.Item>
        </Menu.Dropdown>
      </Menu>
    </Group>
  );
}
