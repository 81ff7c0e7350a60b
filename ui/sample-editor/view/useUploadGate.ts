// Whether the connected device can take the editor's sample, and what to tell the user.
import { deviceFamilyName, uploadIncompatibility, useDeviceConnection } from '../../device';
import { useMultisample } from '../state/MultisampleProvider';
import { isListMode } from '../state/initialState';
import { uploadGate } from './screenRules';

export function useUploadGate() {
  const { state, currentPlaymode, activeFiles, isOverDurationLimit } = useMultisample();
  const { isConnected, isMockMode, currentDevice } = useDeviceConnection().state;
  // The demo device shows views for tours and demos; it cannot receive a sample.
  const realDevice = isConnected && !isMockMode && !!currentDevice;
  const product = currentDevice?.product ?? null;
  const found = realDevice
    ? uploadIncompatibility(product, currentPlaymode, isListMode(state.mode))
    : null;
  const incompatibility = found ? `${found.reason} ${editorRemedy(found.kind)}` : null;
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

/** What the editor itself offers instead of the upload the device cannot take. */
export function editorRemedy(kind: 'multisample' | 'playmode'): string {
  return kind === 'multisample'
    ? 'Save Sample keeps it as a file on your computer instead.'
    : 'Choose One-shot or Key mode for this device, or Save Sample to keep it as a file on your computer.';
}
