// The "Find Duplicates" dialog: lists the groups of identical cached sounds and picks the
// copies to delete (one slot of each group always stays); the scan and the deletion through
// the recycle bin are the slot actions' (`useSlotActions`).
import {
  Badge,
  Button,
  Checkbox,
  Group,
  Loader,
  Modal,
  ScrollArea,
  Stack,
  Table,
  Text,
  VisuallyHidden,
} from '@mantine/core';
import { useState } from 'react';
import { autoSelectDuplicates, canSelectDuplicate, type DuplicateGroup } from '../model/duplicates';
import { formatSlotSize, type SlotMap } from '../model/slotModel';

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function FindDuplicatesModal(props: {
  opened: boolean;
  onClose: () => void;
  groups: DuplicateGroup[] | null;
  isScanning: boolean;
  onScan: () => void;
  onDeleteSlots: (slots: number[]) => void;
  slotMap: SlotMap;
}) {
  const { groups, slotMap } = props;
  const [selected, setSelected] = useState<Set<number>>(new Set());
  // opening the dialog clears its selection
  const [wasOpened, setWasOpened] = useState(props.opened);
  if (props.opened !== wasOpened) {
    setWasOpened(props.opened);
    if (props.opened) setSelected(new Set());
  }
  const isUsed = (slot: number) => (slotMap.get(slot)?.usedInProjects.length ?? 0) > 0;
  const all =
    groups?.flatMap((g) => g.slots.map((slot, i) => ({ g, slot, name: g.slotNames[i] }))) ?? [];
  const duplicates = all.length - (groups?.length ?? 0);
  const k = selected.size;

  const toggle = (slot: number, on: boolean) => {
    if (on && !canSelectDuplicate(groups ?? [], selected, slot)) return;
    const next = new Set(selected);
    if (on) next.add(slot);
    else next.delete(slot);
    setSelected(next);
  };

  let body;
  if (props.isScanning)
    body = (
      <Group>
        <Loader size="sm" />
        <Text size="sm">Scanning for duplicates...</Text>
      </Group>
    );
  else if (groups === null)
    body = (
      <Stack>
        <Text size="sm">
          Scan your device to find duplicate samples. Only cached samples are checked. Make sure
          metadata loading has completed first.
        </Text>
        <Group justify="flex-end">
          <Button onClick={props.onScan}>Scan for Duplicates</Button>
        </Group>
      </Stack>
    );
  else if (groups.length === 0)
    body = (
      <Stack>
        <Text size="sm">No duplicate samples found. All samples on your device are unique.</Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose}>
            Close
          </Button>
        </Group>
      </Stack>
    );
  else
    body = (
      <Stack>
        <Text size="sm">
          Found {all.length} samples with {duplicates}{' '}
          {plural(duplicates, 'duplicate', 'duplicates')}.
        </Text>
        <Group>
          <Button
            size="xs"
            variant="light"
            onClick={() => setSelected(new Set(autoSelectDuplicates(groups, isUsed)))}
          >
            Select Duplicates
          </Button>
          <Button size="xs" variant="default" onClick={props.onScan}>
            Re-scan
          </Button>
        </Group>
        <ScrollArea.Autosize mah={400}>
          <Table>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>
                  <VisuallyHidden>Delete</VisuallyHidden>
                </Table.Th>
                <Table.Th>Slot</Table.Th>
                <Table.Th>Name</Table.Th>
                <Table.Th>Size</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {all.map(({ g, slot, name }) => {
                const used = slotMap.get(slot)?.usedInProjects ?? [];
                return (
                  <Table.Tr key={`${g.hash}-${slot}`}>
                    <Table.Td>
                      <Checkbox
                        aria-label={`Select slot ${slot} for deletion`}
                        checked={selected.has(slot)}
                        onChange={(e) => toggle(slot, e.currentTarget.checked)}
                      />
                    </Table.Td>
                    <Table.Td>{slot}</Table.Td>
                    <Table.Td>
                      {name}{' '}
                      {used.length > 0 && (
                        <Badge size="xs" color="blue" variant="light">
                          {used.map((id) => `P${id}`).join(', ')}
                        </Badge>
                      )}
                    </Table.Td>
                    <Table.Td>{formatSlotSize(g.size)}</Table.Td>
                  </Table.Tr>
                );
              })}
            </Table.Tbody>
          </Table>
        </ScrollArea.Autosize>
        {k > 0 && (
          <Group justify="flex-end">
            <Button
              color="red"
              onClick={() => {
                props.onDeleteSlots([...selected].sort((a, b) => a - b));
                setSelected(new Set());
                props.onClose();
              }}
            >
              Delete {k} {plural(k, 'duplicate', 'duplicates')}
            </Button>
          </Group>
        )}
      </Stack>
    );

  return (
    <Modal
      opened={props.opened}
      onClose={props.onClose}
      title="Find Duplicates"
      size="lg"
      closeButtonProps={{ 'aria-label': 'Close the duplicate finder' }}
    >
      {body}
    </Modal>
  );
}
