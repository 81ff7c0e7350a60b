import { sessionLog } from '../../core/diagnostics/sessionLog';
import { classifyDeviceError, formatDeviceError } from '../protocol/deviceErrors';
import type { DeviceLink } from './ConnectedDevice';

/**
 * Sends one request whose reply is a plain status; a refusal becomes
 * "<what> failed: <formatted device error>".
 */
export async function sendStatusCommand(
  link: DeviceLink,
  payload: Uint8Array,
  what: string,
  logLine?: (formatted: string) => string,
  options?: { session2Override?: number },
): Promise<void> {
  const reply = await link.request(payload, options);
  const info = classifyDeviceError(reply);
  if (!info) return;
  const formatted = formatDeviceError(info);
  if (logLine) sessionLog('error', logLine(formatted));
  throw new Error(`${what} failed: ${formatted}`);
}
