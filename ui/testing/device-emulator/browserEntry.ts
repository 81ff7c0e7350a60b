// Entry for a stand-alone browser bundle of the emulator, injected into a page before
// its scripts run (for example with puppeteer's evaluateOnNewDocument):
//   npx esbuild testing/device-emulator/browserEntry.ts --bundle --format=iife --outfile=<file>
// then `TamblewickDeviceEmulator.installDeviceEmulator(window, { model: 'EP-40' })`.
import { installDeviceEmulator } from './fakeWebMidi';
import { MODEL_PROFILES } from './models';

(globalThis as Record<string, unknown>).TamblewickDeviceEmulator = {
  installDeviceEmulator,
  MODEL_PROFILES,
};
