// The "Recycle Bin" dialog: the deleted sounds of the connected device with restore,
// download and permanent delete per item, restore of a selection, and emptying.
import {
  ActionIcon,
  Badge,
  Checkbox,
  Group,
  Menu,
  Modal,
  ScrollArea,
  Table,
  Text,
  Tooltip,
  UnstyledButton,
  VisuallyHidden,
} from '@mantine/core';
import { formatSlotSize } from '../model/slotModel';
import type { RecycleBinItem } from '../../device';

export interface RecycleBinModalProps {
  opened: boolean;
  onClose: () => void;
  items: RecycleBinItem[];
  retentionDays: number;
  selectedKeys: Set<string>;
  onSelectedKeysChange: (keys: Set<string>) => void;
  onRestore: (item: RecycleBinItem) => void;
  onBulkRestore: () => void;
  onDownload: (item: RecycleBinItem) => void;
  onPermanentDelete: (key: string) => void;
  onEmpty: () => void;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function RecycleBinModal(props: RecycleBinModalProps) {
  const { items, selectedKeys, onSelectedKeysChange } = props;
  const all = items.length > 0 && items.every((i) => selectedKeys.has(i.key));
  const some = items.some((i) => selectedKeys.has(i.key));
  const toggle = (key: string) => {
    const next = new Set(selectedKeys);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    onSelectedKeysChange(next);
  };
  return (
    <Modal opened={props.opened} onClose={props.onClose} title="Recycle Bin" size="xl">
      {items.length === 0 ? (
        <Text>Recycle bin is empty.</Text>
      ) : (
        <>
          <Group justify="space-between" mb="sm">
            <Text size="sm">
              {plural(items.length, 'deleted sample')}. Items are automatically removed after{' '}
              {props.retentionDays} days.
            </Text>
            <Group gap="xs">
              {selectedKeys.size > 0 && (
                <UnstyledButton onClick={props.onBulkRestore}>
                  <Badge color="green" variant="filled" style={{ cursor: 'pointer' }}>
                    Restore {selectedKeys.size} selected
                  </Badge>
                </UnstyledButton>
              )}
              <UnstyledButton onClick={props.onEmpty}>
                <Badge color="red" variant="filled" style={{ cursor: 'pointer' }}>
                  Empty All
                </Badge>
              </UnstyledButton>
            </Group>
          </Group>
          <ScrollArea.Autosize mah={400}>
            <Table striped>
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>
                    <Checkbox
                      aria-label="Select all"
                      checked={all}
                      indeterminate={some && !all}
                      onChange={() =>
                        onSelectedKeysChange(all ? new Set() : new Set(items.map((i) => i.key)))
                      }
                    />
                  </Table.Th>
                  <Table.Th>Slot</Table.Th>
                  <Table.Th>Name</Table.Th>
                  <Table.Th>Size</Table.Th>
                  <Table.Th>Deleted</Table.Th>
                  <Table.Th>
                    <VisuallyHidden>Actions</VisuallyHidden>
                  </Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {items.map((item) => (
                  <Table.Tr key={item.key} data-testid={`bin-row-${item.slot}`}>
                    <Table.Td>
                      <Checkbox
                        aria-label={`Select ${item.name}`}
                        checked={selectedKeys.has(item.key)}
                        onChange={() => toggle(item.key)}
                      />
                    </Table.Td>
                    <Table.Td>{item.slot}</Table.Td>
                    <Table.Td>{item.name}</Table.Td>
                    <Table.Td>{formatSlotSize(item.size)}</Table.Td>
                    <Table.Td>{new Date(item.deletedAt).toLocaleString()}</Table.Td>
                    <Table.Td>
                      <Group gap={4} wrap="nowrap">
                        <Tooltip label="Restore to device">
                          <ActionIcon
                            variant="light"
                            color="green"
                            aria-label={`Restore ${item.name}`}
                            onClick={() => props.onRestore(item)}
                          >
                            ↺
                          </ActionIcon>
                        </Tooltip>
                        <Menu position="bottom-end">
                          <Menu.Target>
                            <ActionIcon
                              variant="subtle"
                              aria-label={`More actions for ${item.name}`}
                            >
                              ⋯
                            </ActionIcon>
                          </Menu.Target>
                          <Menu.Dropdown>
                            <Menu.Item onClick={() => props.onDownload(item)}>
                              Download to computer
                            </Menu.Item>
                            <Menu.Item
                              color="red"
                              onClick={() => props.onPermanentDelete(item.key)}
                            >
                              Delete permanently
                            </Menu.Item>
                          </Menu.Dropdown>
                        </Menu>
                      </Group>
                    </Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </ScrollArea.Autosize>
        </>
      )}
    </Modal>
  );
}
