import { modelsNamed, type DeviceModelSpec } from '../models/deviceModels';
import { readNulString } from '../sysex/pack7Bit';

export interface DeviceErrorRule {
  match: string;
  message: string;
  hint: string;
  requiresPowerCycle: boolean;
}

export interface DeviceErrorInfo {
  rawString: string;
  status: number;
  message: string;
  hint: string;
  requiresPowerCycle: boolean;
}

const loops = (spec: DeviceModelSpec) => spec.supportedUploadPlaymodes.includes('loop');

const SAME_FILE_ID = {
  message: 'The device does not have a file at that ID.',
  hint: 'Refresh the device file list and try again.',
  requiresPowerCycle: false,
};

/** Searched in order; the first rule whose text occurs in the device's message wins. */
export const DEVICE_ERROR_TABLE: readonly DeviceErrorRule[] = [
  {
    match: 'offset not supported for raw',
    message: 'This slot stores raw PCM and only supports reads from offset 0.',
    hint: 'Restart the transfer from the beginning of the file.',
    requiresPowerCycle: false,
  },
  {
    match: 'sample load failed',
    message: 'The device could not load this sample into its audio engine.',
    hint: 'Power cycle the device and try again.  The device may be in a wedged state.',
    requiresPowerCycle: true,
  },
  {
    match: 'failed to delete',
    message: 'The device refused to delete this slot.',
    hint: 'Stop any playback that references this sample and unassign it from any pad, then try again.',
    requiresPowerCycle: false,
  },
  {
    match: 'not initialized',
    message: 'A file session was not started before this write.',
    hint: 'Reconnect the device or restart this operation so the session is re-initialised.',
    requiresPowerCycle: false,
  },
  {
    match: 'unknown playmode',
    message: 'This device does not support that playback mode.',
    hint: `Loop mode (and other ${modelsNamed(loops)}-only playback modes) are not supported on the ${modelsNamed((s) => !loops(s), 'or')}. Use one-shot or key mode instead, or export to a ZIP.`,
    requiresPowerCycle: false,
  },
  {
    match: 'unknown command',
    message: 'The device firmware did not recognise that command.',
    hint: 'Update the device firmware to the latest version and try again.',
    requiresPowerCycle: false,
  },
  { match: 'invalid file id', ...SAME_FILE_ID },
  { match: 'invalid id', ...SAME_FILE_ID },
  {
    match: 'invalid area',
    message: 'That operation is not allowed in this location.',
    hint: 'Confirm the parent folder is correct (samples live in /sounds, projects in /projects).',
    requiresPowerCycle: false,
  },
  {
    match: 'invalid offset',
    message: 'The byte offset for this transfer was outside the file.',
    hint: 'Restart the transfer from offset 0.',
    requiresPowerCycle: false,
  },
  {
    match: 'value out of range',
    message: 'The metadata payload contains a value the device does not accept.',
    hint: "The device does not say which value.  Check the sound's settings (play mode, channels, sample rate, root note, envelope) against what this device takes.",
    requiresPowerCycle: false,
  },
];

/** The device's own text after the status byte, up to its terminator, trimmed. */
export function readDeviceErrorText(reply: Uint8Array): string {
  if (reply.length <= 2) return '';
  return readNulString(reply, 2).text.trim();
}

export function classifyDeviceError(reply: Uint8Array): DeviceErrorInfo | null {
  if (reply.length < 2) {
    return {
      rawString: '',
      status: 255,
      message: 'Device returned an empty response.',
      hint: 'Check the USB connection and try again.',
      requiresPowerCycle: false,
    };
  }
  const status = reply[1];
  if (status === 0) return null;
  const text = readDeviceErrorText(reply);
  const rule = DEVICE_ERROR_TABLE.find((r) => text.includes(r.match));
  if (rule) {
    return {
      rawString: text,
      status,
      message: rule.message,
      hint: rule.hint,
      requiresPowerCycle: rule.requiresPowerCycle,
    };
  }
  return {
    rawString: text,
    status,
    message:
      text !== ''
        ? `Device error: ${text}`
        : `Device returned status 0x${status.toString(16).padStart(2, '0')}.`,
    hint: 'Try the operation again.  If it keeps failing, reconnect or power cycle the device.',
    requiresPowerCycle: false,
  };
}

export function formatDeviceError(info: DeviceErrorInfo): string {
  const parts = [info.message, info.hint];
  if (info.requiresPowerCycle) parts.push('Power cycle recommended.');
  if (info.rawString !== '') parts.push(`(device: "${info.rawString}")`);
  return parts.join('  ');
}

// The device's own words for an upload it has no room for: no slot left, or too few bytes.
const NO_ROOM_WORDS = ['not enough space', 'no free slot'];

/** The device refused to start an upload. */
export class DevicePutInitError extends Error {
  readonly status: number;
  readonly deviceMessage: string;
  /** The device has no room for the upload (no free slot, not enough space). */
  readonly noRoom: boolean;

  constructor(status: number, deviceMessage: string) {
    super(`Device rejected upload (status ${status}): ${deviceMessage || 'no message'}`);
    this.name = 'DevicePutInitError';
    this.status = status;
    this.deviceMessage = deviceMessage;
    const words = deviceMessage.toLowerCase();
    this.noRoom = NO_ROOM_WORDS.some((room) => words.includes(room));
  }
}

/** True when the device refused an upload for want of room. */
export function isNoRoomRefusal(error: unknown): boolean {
  return error instanceof DevicePutInitError && error.noRoom;
}
