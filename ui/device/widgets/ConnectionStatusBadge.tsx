// The header badge telling whether a device is connected.
import { ActionIcon, Badge, Tooltip, useComputedColorScheme } from '@mantine/core';
import { useContextualHelp } from '../../core/widgets/ContextualHelp';
import { useDeviceConnection } from '../provider/DeviceConnectionProvider';
import type { DeviceConnectionState } from '../provider/connectionState';
import { NO_DEVICE_TEXT } from '../provider/noDeviceTexts';
import { DeviceIcon } from './icons';

export interface BadgeLook {
  color: 'yellow' | 'green' | 'gray' | 'violet';
  text: 'Connecting...' | 'Connected' | 'Disconnected' | 'Demo device';
  tooltip: string;
}

export const DEMO_DEVICE_TOOLTIP =
  'A simulated device for tours and demonstrations; no device is connected';

export function connectionBadgeLook(state: DeviceConnectionState): BadgeLook {
  // The simulated device is never passed off as a real one.
  if (state.isMockMode)
    return { color: 'violet', text: 'Demo device', tooltip: DEMO_DEVICE_TOOLTIP };
  if (state.isConnecting)
    return { color: 'yellow', text: 'Connecting...', tooltip: 'Connecting to device...' };
  if (state.isConnected) {
    const device = state.currentDevice;
    return {
      color: 'green',
      text: 'Connected',
      tooltip: `Connected to ${device?.product || device?.name || ''}`,
    };
  }
  return { color: 'gray', text: 'Disconnected', tooltip: state.error ?? NO_DEVICE_TEXT };
}

const HELP_TITLE = 'Connection Status';
const HELP_TEXT =
  'Shows whether an EP device is connected via USB MIDI. Connect your device to access file management, backups and direct uploads.';

export function ConnectionStatusBadge({ compact = false }: { compact?: boolean }) {
  const { state } = useDeviceConnection();
  const { showHelp, clearHelp } = useContextualHelp();
  const look = connectionBadgeLook(state);
  // The light variant's default text is too pale on light backgrounds to read comfortably.
  const light = useComputedColorScheme('light') === 'light';
  const glow =
    look.color === 'green' ? { boxShadow: '0 0 8px var(--mantine-color-green-6)' } : undefined;
  const text = light ? { color: 'var(--mantine-color-text)' } : undefined;
  return (
    <Tooltip label={look.tooltip}>
      <span
        data-tour="welcome.connection"
        data-testid="connection-status"
        onPointerEnter={() => showHelp(HELP_TITLE, HELP_TEXT)}
        onPointerLeave={clearHelp}
        style={{ display: 'inline-flex' }}
      >
        {compact ? (
          <ActionIcon variant="light" color={look.color} aria-label={look.text} style={glow}>
            <DeviceIcon name={look.color === 'green' ? 'plugged' : 'unplugged'} />
          </ActionIcon>
        ) : (
          <Badge color={look.color} variant="light" style={{ ...glow, ...text }}>
            {look.text}
          </Badge>
        )}
      </span>
    </Tooltip>
  );
}
