// Plugs the device connection into the app: its provider, the two header widgets, the running
// device job's bar, and the connected device the shell's backup reminder reads. The
// "/device-info" page is composed by the shell around DeviceInfoView.
import { registerHeaderWidget, registerIntegration, registerProvider } from '../core/registry';
import { createElement, useEffect, type ReactNode } from 'react';
import type { DeviceIdentity } from '../core/registry';
import type { ConnectedDevice } from './connection/ConnectedDevice';
import { DeviceConnectionProvider, useDeviceConnection } from './provider/DeviceConnectionProvider';
import { ConnectionStatusBadge } from './widgets/ConnectionStatusBadge';
import { DeviceJobBar } from './widgets/DeviceJobBar';
import { DeviceStorageMeter } from './widgets/DeviceStorageMeter';

function useConnectedDevice() {
  const { state } = useDeviceConnection();
  if (!state.isConnected || !state.currentDevice) return null;
  return { serial: state.currentDevice.serial ?? null, isDemo: state.isMockMode };
}

function identityOf(device: ConnectedDevice | null): DeviceIdentity | null {
  if (!device) return null;
  return {
    product: device.product ?? device.name,
    serial: device.serial ?? '',
    osVersion: device.os_version ?? '',
    softwareVersion: device.sw_version ?? '',
    sku: device.sku ?? '',
  };
}

// Lends the shell what its tours and support export ask of the live connection: the
// demo device switch and the connected device's identity.
function ShellDeviceSeams({ children }: { children: ReactNode }) {
  const { state, setMockMode } = useDeviceConnection();
  const device = state.isConnected && !state.isMockMode ? state.currentDevice : null;
  useEffect(() => {
    registerIntegration('setDemoDevice', (on: boolean) => void setMockMode(on));
    registerIntegration('getDeviceIdentity', () => identityOf(device));
    return () => {
      registerIntegration('setDemoDevice', undefined);
      registerIntegration('getDeviceIdentity', undefined);
    };
  }, [device, setMockMode]);
  return children;
}

function DeviceConnectionForShell({ children }: { children: ReactNode }) {
  return createElement(
    DeviceConnectionProvider,
    null,
    createElement(ShellDeviceSeams, null, children),
  );
}

let registered = false;

export function registerDeviceConnection(): void {
  if (registered) return;
  registered = true;
  registerProvider('DeviceConnectionProvider', DeviceConnectionForShell);
  registerHeaderWidget(DeviceStorageMeter);
  registerHeaderWidget(ConnectionStatusBadge);
  registerIntegration('useConnectedDevice', useConnectedDevice);
  registerIntegration('deviceJobBar', DeviceJobBar);
}
