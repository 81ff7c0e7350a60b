// The "MIDI Devices" bar: connects the page's MIDI, lists the ports as badges, picks the
// channel to listen on and rescans. It runs its own MIDI hook instance.
import { ActionIcon, Badge, Box, Button, Group, Loader, Select, Text } from '@mantine/core';
import { useState } from 'react';
import { HelpHover, useErrorTextColour } from '../core';
import { useWebMidi } from './useWebMidi';
import type { MidiDevicePickerProps, WebMidiDevice } from './types';

export const CHANNEL_OPTIONS = [
  { value: '0', label: 'All Channels' },
  ...Array.from({ length: 16 }, (_, i) => ({ value: String(i + 1), label: `Channel ${i + 1}` })),
];

function DeviceBadge({ device }: { device: WebMidiDevice }) {
  const connected = device.state === 'connected';
  return (
    <Badge
      variant={connected ? 'light' : 'outline'}
      color={connected ? 'blue' : 'gray'}
      leftSection={
        <span
          aria-hidden
          style={{
            display: 'inline-block',
            width: 6,
            height: 6,
            borderRadius: '50%',
            background: connected ? 'var(--mantine-color-blue-6)' : 'var(--mantine-color-gray-6)',
          }}
        />
      }
      style={{ textTransform: 'none' }}
    >
      {device.name}
    </Badge>
  );
}

export function MidiDevicePicker({
  className = '',
  showInputsOnly = false,
  showOutputsOnly = false,
  onChannelChange,
  initialChannel = 0,
}: MidiDevicePickerProps) {
  const { state, initialize, refreshDevices } = useWebMidi();
  const [channel, setChannel] = useState(initialChannel);
  const errorColour = useErrorTextColour();

  if (!state.isSupported) {
    return (
      <Text c="dimmed" size="sm" className={className}>
        WebMIDI not supported
      </Text>
    );
  }

  if (!state.isInitialized) {
    const connect = async () => {
      await initialize();
      setTimeout(() => void refreshDevices(true), 100);
    };
    return (
      <Box className={className}>
        <Group justify="space-between">
          <Text fw={600} size="sm">
            MIDI Devices
          </Text>
          <HelpHover
            title="Connect MIDI"
            text="Initialise WebMIDI to detect connected MIDI devices for sending notes to external instruments."
          >
            <Button
              size="xs"
              onClick={() => void connect()}
              disabled={state.isConnecting}
              leftSection={state.isConnecting ? <Loader size={12} /> : undefined}
            >
              {state.isConnecting ? 'Connecting...' : 'Connect MIDI'}
            </Button>
          </HelpHover>
        </Group>
        {state.error && (
          <Text c={errorColour} size="sm" mt={4}>
            {state.error}
          </Text>
        )}
      </Box>
    );
  }

  const shown = state.devices.filter((d) =>
    showInputsOnly ? d.type === 'input' : showOutputsOnly ? d.type === 'output' : true,
  );
  const inputs = shown.filter((d) => d.type === 'input');
  const outputs = shown.filter((d) => d.type === 'output');
  const connected = shown.filter((d) => d.state === 'connected').length;

  return (
    <Box className={className}>
      <Group justify="space-between" wrap="nowrap">
        <Group gap="sm" wrap="nowrap">
          <Text fw={600} size="sm">
            MIDI Devices
          </Text>
          <HelpHover
            title="MIDI Channel"
            text="Select the MIDI channel to communicate with your external device. Most devices use channel 1 by default."
          >
            <Select
              size="xs"
              w={150}
              aria-label="MIDI channel"
              data={CHANNEL_OPTIONS}
              value={String(channel)}
              allowDeselect={false}
              onChange={(value) => {
                const next = Number(value ?? 0);
                setChannel(next);
                onChannelChange?.(next);
              }}
            />
          </HelpHover>
        </Group>
        <Group gap="xs" wrap="nowrap">
          <Text size="sm" c="dimmed">
            {connected} connected
          </Text>
          <HelpHover
            title="Rescan Devices"
            text="Scan for newly connected or disconnected MIDI devices."
          >
            <ActionIcon
              variant="subtle"
              aria-label="Rescan MIDI devices"
              disabled={state.isConnecting}
              onClick={() => void refreshDevices(true)}
            >
              {state.isConnecting ? <Loader size={14} /> : <span aria-hidden>⟳</span>}
            </ActionIcon>
          </HelpHover>
        </Group>
      </Group>
      {shown.length === 0 ? (
        <Text size="sm" c="dimmed" mt={6}>
          No MIDI devices detected
        </Text>
      ) : (
        <Box mt={6}>
          {inputs.length > 0 && (
            <Group gap={6} mb={4}>
              <Text size="xs" fw={600}>
                IN:
              </Text>
              {inputs.map((d) => (
                <DeviceBadge key={d.id} device={d} />
              ))}
            </Group>
          )}
          {outputs.length > 0 && (
            <Group gap={6}>
              <Text size="xs" fw={600}>
                OUT:
              </Text>
              {outputs.map((d) => (
                <DeviceBadge key={d.id} device={d} />
              ))}
            </Group>
          )}
        </Box>
      )}
    </Box>
  );
}
