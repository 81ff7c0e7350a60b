// Filter columns, their evaluation on a row, and the texts of an active filter's chip.
import {
  bitDepthFromFormat,
  classifySampleType,
  slotDuration,
  type FileManagerSlot,
} from './slotModel';

export type FilterOperator = 'is' | 'is_not' | 'gt' | 'lt' | 'between';
export type FilterColumnKey =
  'type' | 'channels' | 'bitDepth' | 'sampleRate' | 'duration' | 'size' | 'usedIn';

export interface FilterColumn {
  key: FilterColumnKey;
  label: string;
  operators: FilterOperator[];
  options?: { value: string; label: string }[];
  unit?: string;
}

export type FilterValue = number | string | [number, number];

export interface SlotFilter {
  id: string;
  column: FilterColumnKey;
  operator: FilterOperator;
  value: FilterValue;
}

export const SLOT_FILTER_COLUMNS: readonly FilterColumn[] = [
  {
    key: 'type',
    label: 'Type',
    operators: ['is', 'is_not'],
    options: [
      { value: 'multi', label: 'Multi' },
      { value: 'oneshot', label: 'Oneshot' },
      { value: 'loop', label: 'Loop' },
      { value: 'key', label: 'Key' },
      { value: 'legato', label: 'Legato' },
    ],
  },
  {
    key: 'channels',
    label: 'Channels',
    operators: ['is'],
    options: [
      { value: 'mono', label: 'Mono' },
      { value: 'stereo', label: 'Stereo' },
    ],
  },
  {
    key: 'bitDepth',
    label: 'Bit Depth',
    operators: ['is'],
    options: [
      { value: '16', label: '16-bit' },
      { value: '24', label: '24-bit' },
      { value: '32', label: '32-bit' },
    ],
  },
  {
    key: 'sampleRate',
    label: 'Sample Rate',
    operators: ['is'],
    options: [
      { value: '22050', label: '22 kHz' },
      { value: '44100', label: '44.1 kHz' },
      { value: '48000', label: '48 kHz' },
    ],
  },
  { key: 'duration', label: 'Duration', operators: ['gt', 'lt', 'between'], unit: 's' },
  { key: 'size', label: 'Size', operators: ['gt', 'lt', 'between'], unit: 'KB' },
  { key: 'usedIn', label: 'Used In', operators: ['gt', 'lt', 'is'], unit: 'projects' },
];

export const OPERATOR_TEXT: Record<FilterOperator, string> = {
  is: 'is',
  is_not: 'is not',
  gt: '>',
  lt: '<',
  between: 'between',
};

export function filterColumn(key: string): FilterColumn | undefined {
  return SLOT_FILTER_COLUMNS.find((c) => c.key === key);
}

export function createSlotFilter(
  column: FilterColumnKey,
  operator: FilterOperator,
  value: FilterValue,
  now = Date.now(),
): SlotFilter {
  return { id: `${column}-${now}`, column, operator, value };
}

function compare(actual: number, operator: FilterOperator, value: FilterValue): boolean {
  switch (operator) {
    case 'gt':
      return typeof value === 'number' && actual > value;
    case 'lt':
      return typeof value === 'number' && actual < value;
    case 'between':
      return Array.isArray(value) && actual >= value[0] && actual <= value[1];
    case 'is':
      return typeof value === 'number' && actual === value;
    default:
      return false;
  }
}

export function slotPassesFilter(slot: FileManagerSlot, filter: SlotFilter): boolean {
  const metadata = slot.metadata ?? null;
  switch (filter.column) {
    case 'type': {
      const type = classifySampleType(metadata);
      if (filter.operator === 'is') return type === filter.value;
      if (filter.operator === 'is_not') return type !== filter.value;
      return false;
    }
    case 'channels': {
      const channels = metadata?.channels;
      if (!channels) return false;
      return (
        (filter.value === 'mono' && channels === 1) || (filter.value === 'stereo' && channels === 2)
      );
    }
    case 'bitDepth': {
      const bits = bitDepthFromFormat(metadata?.format);
      return bits !== 0 && bits === Number(filter.value);
    }
    case 'sampleRate': {
      const rate = metadata?.samplerate;
      return !!rate && rate === Number(filter.value);
    }
    case 'duration': {
      const seconds = slotDuration(slot);
      return seconds !== 0 && compare(seconds, filter.operator, filter.value);
    }
    case 'size':
      return compare(slot.size / 1024, filter.operator, filter.value);
    case 'usedIn':
      return compare(slot.usedInProjects.length, filter.operator, filter.value);
    default:
      return true;
  }
}

export function filterChipText(filter: SlotFilter): string {
  const column = filterColumn(filter.column);
  if (!column) return String(filter.column);
  const unit = column.unit ?? '';
  if (filter.operator === 'between' && Array.isArray(filter.value)) {
    return `${column.label} ${filter.value[0]}–${filter.value[1]} ${unit}`.trim();
  }
  const op = OPERATOR_TEXT[filter.operator];
  if (column.options) {
    const option = column.options.find((o) => o.value === String(filter.value));
    return `${column.label} ${op} ${option?.label ?? String(filter.value)}`;
  }
  return `${column.label} ${op} ${String(filter.value)} ${unit}`.trim();
}
