// The filter builder popover and the chips of the active filters.
import {
  Button,
  CloseButton,
  Group,
  NumberInput,
  Pill,
  Popover,
  Select,
  Stack,
} from '@mantine/core';
import { useState } from 'react';
import {
  OPERATOR_TEXT,
  SLOT_FILTER_COLUMNS,
  createSlotFilter,
  filterChipText,
  filterColumn,
  type FilterColumnKey,
  type FilterOperator,
  type SlotFilter,
} from '../model/slotFilters';

export function SlotFilterBar({
  filters,
  onChange,
}: {
  filters: SlotFilter[];
  onChange: (filters: SlotFilter[]) => void;
}) {
  const [opened, setOpened] = useState(false);
  const [column, setColumn] = useState<FilterColumnKey | null>(null);
  const [operator, setOperator] = useState<FilterOperator | null>(null);
  const [value, setValue] = useState<string | number | ''>('');
  const [min, setMin] = useState<number | ''>('');
  const [max, setMax] = useState<number | ''>('');
  const columnDef = column ? filterColumn(column) : undefined;

  const chooseColumn = (key: string | null) => {
    const next = key ? filterColumn(key) : undefined;
    setColumn((next?.key as FilterColumnKey) ?? null);
    setOperator(next && next.operators.length === 1 ? next.operators[0] : null);
    setValue('');
    setMin('');
    setMax('');
  };
  const ready =
    !!columnDef &&
    !!operator &&
    (operator === 'between' ? min !== '' && max !== '' : value !== '' && value !== null);
  const apply = () => {
    if (!columnDef || !operator) return;
    const filterValue =
      operator === 'between'
        ? ([Number(min), Number(max)] as [number, number])
        : columnDef.options
          ? String(value)
          : Number(value);
    onChange([...filters, createSlotFilter(columnDef.key, operator, filterValue)]);
    chooseColumn(null);
    setOpened(false);
  };

  return (
    <Group gap="xs">
      <Popover
        opened={opened}
        onChange={setOpened}
        width={280}
        closeOnClickOutside={false}
        trapFocus
      >
        <Popover.Target>
          <Button variant="default" size="xs" onClick={() => setOpened((o) => !o)}>
            Filter
          </Button>
        </Popover.Target>
        <Popover.Dropdown>
          <Stack gap="xs">
            <Select
              label="Column"
              placeholder="Select column"
              data={SLOT_FILTER_COLUMNS.map((c) => ({ value: c.key, label: c.label }))}
              value={column}
              onChange={chooseColumn}
              comboboxProps={{ withinPortal: false }}
            />
            {columnDef && columnDef.operators.length > 1 && (
              <Select
                label="Operator"
                placeholder="Select operator"
                data={columnDef.operators.map((o) => ({ value: o, label: OPERATOR_TEXT[o] }))}
                value={operator}
                onChange={(o) => setOperator(o as FilterOperator | null)}
                comboboxProps={{ withinPortal: false }}
              />
            )}
            {columnDef && operator === 'between' && (
              <Group grow>
                <NumberInput
                  label="Min"
                  min={0}
                  suffix={columnDef.unit ? ` ${columnDef.unit}` : undefined}
                  value={min}
                  onChange={(v) => setMin(v === '' ? '' : Number(v))}
                />
                <NumberInput
                  label="Max"
                  min={0}
                  suffix={columnDef.unit ? ` ${columnDef.unit}` : undefined}
                  value={max}
                  onChange={(v) => setMax(v === '' ? '' : Number(v))}
                />
              </Group>
            )}
            {columnDef && operator && operator !== 'between' && columnDef.options && (
              <Select
                label="Value"
                placeholder="Select value"
                data={columnDef.options}
                value={value === '' ? null : String(value)}
                onChange={(v) => setValue(v ?? '')}
                comboboxProps={{ withinPortal: false }}
              />
            )}
            {columnDef && operator && operator !== 'between' && !columnDef.options && (
              <NumberInput
                label="Value"
                min={0}
                suffix={columnDef.unit ? ` ${columnDef.unit}` : undefined}
                value={value}
                onChange={(v) => setValue(v === '' ? '' : Number(v))}
              />
            )}
            <Group justify="flex-end" gap="xs">
              <Button variant="default" size="xs" onClick={() => setOpened(false)}>
                Close
              </Button>
              <Button size="xs" disabled={!ready} onClick={apply}>
                Apply
              </Button>
            </Group>
          </Stack>
        </Popover.Dropdown>
      </Popover>
      {filters.map((filter) => {
        const text = filterChipText(filter);
        return (
          <Pill key={filter.id} size="md">
            <Group gap={4} wrap="nowrap">
              {text}
              <CloseButton
                size="xs"
                aria-label={`Remove ${text} filter`}
                onClick={() => onChange(filters.filter((f) => f.id !== filter.id))}
              />
            </Group>
          </Pill>
        );
      })}
    </Group>
  );
}
