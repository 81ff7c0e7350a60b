// The header's storage meter: sample count and storage use of the connected device.
import { Group, Progress, Text, Tooltip, useMantineTheme } from '@mantine/core';
import { useContextualHelp } from '../../core/widgets/ContextualHelp';
import { resolveDeviceModel, sampleSlotsOf } from '../models/deviceModels';
import {
  estimateStorageCapacity,
  formatBytes,
  storageEstimateNote,
  storageMeterColor,
  storageMeterLabel,
} from '../models/storageFigures';
import type { DeviceConnectionState } from '../provider/connectionState';
import { useDeviceConnection } from '../provider/DeviceConnectionProvider';

export interface StorageMeterFigures {
  capacity: number;
  estimated: boolean;
  used: number;
  percent: number;
  free: number;
  loading: boolean;
  countText: string;
  label: 'Critical' | 'Low' | null;
  tooltipLines: string[];
}

export function storageMeterFigures(state: DeviceConnectionState): StorageMeterFigures {
  const device = state.currentDevice;
  const estimated = state.storageCapacity === null;
  const capacity =
    state.storageCapacity ??
    estimateStorageCapacity(device?.product ?? device?.sku, device?.os_version);
  const used = state.storageUsed ?? 0;
  const percent = capacity === 0 ? 0 : (used / capacity) * 100;
  const free = state.storageFree ?? capacity - used;
  const loading = state.storageUsed === null;
  const count = state.sampleCount;
  const slots = sampleSlotsOf(resolveDeviceModel(device?.product ?? device?.sku)).last;
  const tooltipLines = loading
    ? ['Loading storage info...']
    : [
        count === null ? 'Samples: loading...' : `Samples: ${count} / ${slots}`,
        `Storage: ${formatBytes(used)} / ${formatBytes(capacity)}`,
        `Free: ${formatBytes(free)}`,
        ...(estimated ? [storageEstimateNote(device?.product)] : []),
      ];
  return {
    capacity,
    estimated,
    used,
    percent,
    free,
    loading,
    countText: count === null ? '...' : `${count} / ${slots}`,
    label: loading ? null : storageMeterLabel(percent),
    tooltipLines,
  };
}

export function DeviceStorageMeter() {
  const { state } = useDeviceConnection();
  const theme = useMantineTheme();
  const { showHelp, clearHelp } = useContextualHelp();
  if (!state.isConnected) return null;
  const f = storageMeterFigures(state);
  const rounded = Math.round(f.percent);
  const barLabel = `Storage usage: ${rounded}%${f.label ? ` - ${f.label}` : ''}`;
  return (
    <Tooltip
      multiline
      label={f.tooltipLines.map((line) => (
        <div key={line}>{line}</div>
      ))}
    >
      <Group
        gap={6}
        wrap="nowrap"
        data-testid="storage-meter"
        onPointerEnter={() =>
          showHelp(
            'Device Storage',
            'Shows sample count and storage usage on your connected device. Hover for detailed breakdown.',
          )
        }
        onPointerLeave={clearHelp}
      >
        <Text size="xs" data-testid="storage-meter-count">
          {f.countText}
        </Text>
        <Progress
          w={50}
          size="sm"
          value={f.loading ? 0 : Math.min(100, f.percent)}
          animated={f.loading}
          color={storageMeterColor(f.percent, theme.primaryColor)}
          aria-label={barLabel}
          data-testid="storage-meter-bar"
        />
        <Text size="xs" data-testid="storage-meter-percent">
          {f.loading ? '...' : `${rounded}%`}
        </Text>
        {f.label && (
          <Text size="xs" fw={700} c={f.label === 'Critical' ? 'red' : 'yellow'} aria-live="polite">
            {f.label}
          </Text>
        )}
      </Group>
    </Tooltip>
  );
}
