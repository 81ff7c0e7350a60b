import { KindedError } from '../../core/errors';

export const NOT_CONNECTED_TEXT = 'Not connected to a device';
export const NO_DEVICE_TEXT = 'No device connected';

/** The transport has no device to talk to. */
export const notConnectedError = () => new KindedError('device-gone', NOT_CONNECTED_TEXT);

/** A device job was asked for while no device is connected. */
export const noDeviceError = () => new KindedError('device-gone', NO_DEVICE_TEXT);

/** The device did not answer a request in time. */
export const timedOutError = (ms: number) =>
  new KindedError('device-gone', `Request timed out after ${ms}ms`);

/** A device, or one of its ports, vanished while a request needed it. */
export class DeviceDisconnectedError extends Error {
  readonly isDeviceDisconnectedError = true;
  readonly kind = 'device-gone';

  constructor(message: string) {
    super(message);
    this.name = 'DeviceDisconnectedError';
  }
}

/** True for a DeviceDisconnectedError and for any copy that kept the marker flag. */
export function isDeviceDisconnect(error: unknown): boolean {
  if (error instanceof DeviceDisconnectedError) return true;
  return (
    typeof error === 'object' &&
    error !== null &&
    (error as { isDeviceDisconnectedError?: unknown }).isDeviceDisconnectedError === true
  );
}

const DISCONNECT_WORDS = [/disconnected/i, /not\s*open/i, /invalid\s*state/i];

/** Turns an error thrown by an output's send into what the request should fail with. */
export function classifySendError(error: unknown): Error {
  const err = error instanceof Error ? error : new Error(String(error));
  if (DISCONNECT_WORDS.some((re) => re.test(err.message))) {
    return new DeviceDisconnectedError(`MIDI send failed: ${err.message}`);
  }
  return err;
}
