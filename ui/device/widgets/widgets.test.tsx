import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { INITIAL_CONNECTION_STATE, type DeviceConnectionState } from '../provider/connectionState';
import { useDeviceConnection } from '../provider/DeviceConnectionProvider';
import { MIB } from '../models/storageFigures';
import { connectionBadgeLook } from './ConnectionStatusBadge';
import { storageMeterFigures } from './DeviceStorageMeter';

const connected = (change: Partial<DeviceConnectionState> = {}): DeviceConnectionState => ({
  ...INITIAL_CONNECTION_STATE,
  isInitialized: true,
  isConnected: true,
  currentDevice: {
    id: 'in-1',
    name: 'EP-133 port',
    manufacturer: 'Teenage Engineering',
    product: 'EP-133',
    os_version: '1.0.4',
  } as DeviceConnectionState['currentDevice'],
  ...change,
});

describe('connection badge', () => {
  it('names the product, else the port, while connected', () => {
    expect(connectionBadgeLook(connected())).toEqual({
      color: 'green',
      text: 'Connected',
      tooltip: 'Connected to EP-133',
    });
    const portOnly = connected({
      currentDevice: { ...connected().currentDevice!, product: undefined },
    });
    expect(connectionBadgeLook(portOnly).tooltip).toBe('Connected to EP-133 port');
    expect(connectionBadgeLook({ ...INITIAL_CONNECTION_STATE, isConnecting: true }).text).toBe(
      'Connecting...',
    );
    expect(connectionBadgeLook(INITIAL_CONNECTION_STATE)).toEqual({
      color: 'gray',
      text: 'Disconnected',
      tooltip: 'No device connected',
    });
    expect(connectionBadgeLook({ ...INITIAL_CONNECTION_STATE, error: 'MIDI is off' }).tooltip).toBe(
      'MIDI is off',
    );
  });

  it('calls the simulated device a demo device, never connected', () => {
    const look = connectionBadgeLook(connected({ isMockMode: true }));
    expect(look.text).toBe('Demo device');
    expect(look.tooltip).toMatch(/no device is connected/);
  });
});

describe('storage meter', () => {
  it('shows only the loading line until storage is read', () => {
    const f = storageMeterFigures(connected());
    expect(f).toMatchObject({
      loading: true,
      countText: '...',
      label: null,
      estimated: true,
      capacity: 120 * MIB,
    });
    expect(f.tooltipLines).toEqual(['Loading storage info...']);
  });

  it('falls back to the estimate and says so', () => {
    const f = storageMeterFigures(connected({ storageUsed: 96 * MIB, sampleCount: 12 }));
    expect(f.percent).toBe(80);
    expect(f.label).toBe('Low');
    expect(f.tooltipLines).toEqual([
      'Samples: 12 / 999',
      'Storage: 96.0 MB / 120.0 MB',
      'Free: 24.0 MB',
      'Total is an estimate: EP-133 units have 64 MB or 128 MB.',
    ]);
  });

  it('uses the reported figures without the note', () => {
    const f = storageMeterFigures(
      connected({ storageUsed: 60 * MIB, storageCapacity: 64 * MIB, storageFree: 4 * MIB }),
    );
    expect(f).toMatchObject({ estimated: false, label: 'Critical', countText: '...' });
    expect(f.tooltipLines).toEqual([
      'Samples: loading...',
      'Storage: 60.0 MB / 64.0 MB',
      'Free: 4.0 MB',
    ]);
  });
});

it('refuses to work outside the provider', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const Probe = () => {
    useDeviceConnection();
    return null;
  };
  expect(() => render(<Probe />)).toThrow(
    'useDeviceConnection must be used within DeviceConnectionProvider',
  );
  vi.restoreAllMocks();
});
