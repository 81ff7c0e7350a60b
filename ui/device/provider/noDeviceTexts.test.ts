// The texts the tools show without a device, built from one wording, read exactly as the tools
// have always shown them.
import { describe, expect, it } from 'vitest';
import { DEMO_DEVICE_NO_BACKUP, DEMO_DEVICE_NO_PROJECTS } from './demoDeviceTexts';
import {
  CONNECT_A_DEVICE_FIRST,
  CONNECT_TO_GET_STARTED,
  DEVICE_NOT_CONNECTED,
  NO_DEVICE_TEXT,
  NO_DEVICE_TITLE,
  connectOverMidiTo,
  connectOverUsb,
  connectToUse,
} from './noDeviceTexts';

describe('the texts without a device', () => {
  it.each([
    [NO_DEVICE_TITLE, 'No Device Connected'],
    [NO_DEVICE_TEXT, 'No device connected'],
    [DEVICE_NOT_CONNECTED, 'Device not connected'],
    [CONNECT_A_DEVICE_FIRST, 'Device not connected. Please connect a device first.'],
    [
      CONNECT_TO_GET_STARTED,
      'Connect your EP device via USB to get started. The connection indicator in the top-right will turn green when connected.',
    ],
    [
      connectToUse('to browse and manage samples'),
      'Connect your EP device via USB to browse and manage samples. The connection indicator in the top-right will turn green when connected.',
    ],
    [
      connectOverUsb(
        'to get started, or load a project from your library to preview without a device.',
      ),
      'Connect your EP device via USB to get started, or load a project from your library to preview without a device.',
    ],
    [
      connectOverMidiTo('enable direct uploading'),
      'Connect your EP device via USB MIDI to enable direct uploading.',
    ],
    [
      connectOverMidiTo('enable write-back'),
      'Connect your EP device via USB MIDI to enable write-back.',
    ],
    [
      DEMO_DEVICE_NO_PROJECTS,
      'The demo device holds no projects. Connect your EP device via USB to view or pull its projects, or open a project from your library.',
    ],
    [
      DEMO_DEVICE_NO_BACKUP,
      'The demo device holds nothing to back up or restore. Connect your EP device via USB to back it up.',
    ],
  ])('%s', (built, text) => {
    expect(built).toBe(text);
  });
});
