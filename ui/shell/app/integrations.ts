// The one place where the app reaches below itself: it registers the device
// connection and the tools with the foundation's registry, and lends the rest of the shell
// the few services its settings, diagnostics and splash screen use. A new tool adds its
// registration call to `registerTools` and nothing else in the shell imports it.
import { audioContextManager } from '../../audio';
import { registerAutoSampler } from '../../auto-sampler';
import { registerBackup } from '../../backup';
import { registerBatch } from '../../batch';
import { createElement } from 'react';
import { deviceInfoRoute } from '../../core/handoffs/toolRoute';
import {
  DEVICE_MODEL_SPECS,
  DEVICE_PICTURES,
  DeviceInfoView,
  clearAllDeviceCaches,
  clearAllSampleCaches,
  clearDeviceCache,
  disableDebugLogging,
  enableDebugLogging,
  getAllSampleCacheStats,
  registerDeviceConnection,
  resolveDeviceModel,
} from '../../device';
import { registerFileManager } from '../../file-manager';
import {
  networkSession,
  registerNetworkPages,
  registerSamplePacks,
  setPendingNetworkLink,
  useNetworkDeepLinks,
} from '../../packs-network';
import { registerProjectViewer } from '../../project-viewer';
import { registerProjects } from '../../projects';
import { registerSampleEditor } from '../../sample-editor';
import { createStemsStore, registerStems } from '../../stems';
import { GettingStartedChecklist } from '../help/GettingStartedChecklist';
import { deviceHomeLinks } from './deviceHome';

export {
  DEVICE_MODEL_SPECS,
  DEVICE_PICTURES,
  audioContextManager,
  clearAllDeviceCaches,
  clearAllSampleCaches,
  clearDeviceCache,
  disableDebugLogging,
  enableDebugLogging,
  getAllSampleCacheStats,
  networkSession,
  resolveDeviceModel,
  setPendingNetworkLink,
  useNetworkDeepLinks,
};

let registered = false;

export function registerTools(): void {
  if (registered) return;
  registered = true;
  registerDeviceConnection();
  registerProjects();
  registerProjectViewer();
  registerSamplePacks();
  registerNetworkPages();
  registerSampleEditor();
  registerFileManager();
  registerStems(createStemsStore());
  registerAutoSampler();
  registerBackup();
  registerBatch();
  // The home page: the device's information under the app's getting-started card, linking to
  // the tools this build has.
  deviceInfoRoute.offer(() =>
    createElement(DeviceInfoView, {
      top: createElement(GettingStartedChecklist),
      ...deviceHomeLinks(),
    }),
  );
}
