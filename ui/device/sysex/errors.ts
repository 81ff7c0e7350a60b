import { errorName, errorText, KindedError } from '../../core/diagnostics/errors';

export const NOT_CONNECTED_TEXT = 'Not connected to a device';
export const NO_DEVICE_TEXT = 'No device connected';

/** The transport has no device to talk to. */
export const notConnectedError = () => new KindedError('device-gone', NOT_CONNECTED_TEXT);

/** A device job was asked for while no device is connected. */
export const noDeviceError = () => new KindedError('device-gone', NO_DEVICE_TEXT);

/** The device did not answer a request in time. */
export const timedOutError = (ms: number) =>
  new KindedError('device-gone', `Request timed out after ${ms}ms`);

/**
 * A device, or one of its ports, vanished while a request needed it: of kind `device-gone`,
 * like every other way the device is gone; its name tells it from a time-out in a log line.
 */
export class DeviceDisconnectedError extends KindedError {
  constructor(message: string) {
    super('device-gone', message);
    this.name = 'DeviceDisconnectedError';
  }
}

/**
 * Turns an error thrown by an output's send into what the request should fail with. A port
 * that is no longer there refuses a send with an `InvalidStateError` (the platform's, and the
 * host's own MIDI bridge's): the device is gone. Anything else is passed on as it is.
 */
export function classifySendError(error: unknown): Error {
  if (errorName(error) === 'InvalidStateError') {
    return new DeviceDisconnectedError(`MIDI send failed: ${errorText(error)}`);
  }
  return error instanceof Error ? error : new Error(errorText(error, String(error)));
}
