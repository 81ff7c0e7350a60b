// Whether the connected device can take the editor's sample, and what to tell the user.
import { checkUploadCompatibility, deviceFamilyName, useDeviceConnection } from '../../device';
import { useMultisample } from '../state/MultisampleProvider';
import { isListMode } from '../state/initialState';
import { uploadGate } from './screenRules';

export function useUploadGate() {
  const { state, currentPlaymode, activeFiles, isOverDurationLimit } = useMultisample();
  const { isConnected, isMockMode, currentDevice } = useDeviceConnection().state;
  // A mock device shows views for tours and demos; it cannot receive a sample.
  const realDevice = isConnected && !isMockMode && !!currentDevice;
  const product = currentDevice?.product ?? null;
  const incompatibility = realDevice
    ? checkUploadCompatibility(product, currentPlaymode, isListMode(state.mode))
    : null;
  const familyName = deviceFamilyName(product);
  return {
    realDevice,
    familyName,
    ...uploadGate({
      realDevice,
      familyName,
      hasSamples: activeFiles.length > 0,
      overLimit: isOverDurationLimit,
      incompatibility,
    }),
  };
}
