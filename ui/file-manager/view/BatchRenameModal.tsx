// "Batch Rename": a name pattern with tokens, a start number, a preview of the first ten and
// a guard against names that would coincide. The page mounts it per opening, so every opening
// starts from the defaults.
import {
  Badge,
  Button,
  Group,
  Modal,
  NumberInput,
  Stack,
  Table,
  Text,
  TextInput,
} from '@mantine/core';
import { useState } from 'react';
import {
  DEFAULT_RENAME_PATTERN,
  RENAME_PATTERN_LIMIT,
  planBatchRename,
} from '../model/renamePattern';

export interface BatchRenameModalProps {
  slots: number[] | null;
  nameOf: (slot: number) => string;
  onClose: () => void;
  onApply: (list: { slot: number; newName: string }[]) => void;
}

export function BatchRenameModal({ slots, nameOf, onClose, onApply }: BatchRenameModalProps) {
  const [pattern, setPattern] = useState(DEFAULT_RENAME_PATTERN);
  const [start, setStart] = useState(1);
  const plan = planBatchRename(slots ?? [], pattern, start, nameOf);
  const n = plan.renames.length;
  const blocked = !pattern || plan.hasDuplicates || plan.renames.some((r) => !r.newName);
  return (
    <Modal opened={slots !== null} onClose={onClose} title="Batch Rename">
      <Stack gap="sm">
        <TextInput
          label="Name pattern"
          description="Tokens: {n} number, {nn} zero-padded, {name} current name, {slot} slot number"
          maxLength={RENAME_PATTERN_LIMIT}
          value={pattern}
          onChange={(e) => setPattern(e.currentTarget.value)}
        />
        <NumberInput
          label="Start number"
          min={0}
          max={999}
          value={start}
          onChange={(v) => setStart(typeof v === 'number' && Number.isFinite(v) ? v : 1)}
        />
        <Text size="sm" fw={600}>
          Preview
        </Text>
        <Table>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Slot</Table.Th>
              <Table.Th>Current</Table.Th>
              <Table.Th>New</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {plan.renames.slice(0, 10).map((r) => (
              <Table.Tr key={r.slot}>
                <Table.Td>{r.slot}</Table.Td>
                <Table.Td>{r.current || '—'}</Table.Td>
                <Table.Td>{r.newName}</Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
        {n > 10 && <Text size="sm">Showing first 10 of {n} samples</Text>}
        {plan.hasDuplicates && (
          <Badge color="red" variant="filled">
            Two new names are the same: change the pattern
          </Badge>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button
            disabled={blocked}
            onClick={() => onApply(plan.renames.map((r) => ({ slot: r.slot, newName: r.newName })))}
          >
            Rename {n} {n === 1 ? 'sample' : 'samples'}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
