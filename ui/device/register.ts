// Plugs the device connection into the shell: its provider, the "/device-info" page and
// the two header widgets, and the connected device the shell's backup reminder reads.
import {
  registerHeaderWidget,
  registerIntegration,
  registerPage,
  registerProvider,
} from '../shell/app/integrations';
import { DeviceConnectionProvider, useDeviceConnection } from './provider/DeviceConnectionProvider';
import { DeviceInfoPage } from './views/DeviceInfoView';
import { ConnectionStatusBadge } from './widgets/ConnectionStatusBadge';
import { DeviceStorageMeter } from './widgets/DeviceStorageMeter';

function useConnectedDevice() {
  const { state } = useDeviceConnection();
  if (!state.isConnected || !state.currentDevice) return null;
  return { serial: state.currentDevice.serial ?? null, isMock: state.isMockMode };
}

let registered = false;

export function registerDeviceConnection(): void {
  if (registered) return;
  registered = true;
  registerProvider('DeviceConnectionProvider', DeviceConnectionProvider);
  registerPage('/device-info', DeviceInfoPage);
  registerHeaderWidget(DeviceStorageMeter);
  registerHeaderWidget(ConnectionStatusBadge);
  registerIntegration('useConnectedDevice', useConnectedDevice);
}

registerDeviceConnection();
