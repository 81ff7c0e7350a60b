/** A device, or one of its ports, vanished while a request needed it. */
export class DeviceDisconnectedError extends Error {
  readonly isDeviceDisconnectedError = true;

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
