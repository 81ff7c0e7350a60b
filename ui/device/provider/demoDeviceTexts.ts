// What the tools say where the demo device (the simulated EP-40) cannot stand in for a real
// one: it holds sounds only, so there are no projects to show or pull and nothing to back up.
import { connectOverUsb } from './noDeviceTexts';

/** The title a tool gives its notice while only the demo device is on (as the header's badge). */
export const DEMO_DEVICE_TITLE = 'Demo Device';

export const DEMO_DEVICE_NO_PROJECTS = `The demo device holds no projects. ${connectOverUsb(
  'to view or pull its projects, or open a project from your library.',
)}`;

export const DEMO_DEVICE_NO_BACKUP = `The demo device holds nothing to back up or restore. ${connectOverUsb(
  'to back it up.',
)}`;
