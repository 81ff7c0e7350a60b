// Microphone access on the host: opening the system's microphone privacy settings, and the
// name of a failed media request (NotAllowedError, NotFoundError...) to tell the user why.
import { sessionLog } from '../../core';
import { isDesktopHost, openMicrophoneSettings as openMicrophoneSettingsCommand } from '../../host';

/** The `name` of an Error or of an error-like value (a DOMException from getUserMedia); else "". */
export function errorNameOf(value: unknown): string {
  if (value instanceof Error) return value.name;
  if (
    value &&
    typeof value === 'object' &&
    typeof (value as { name?: unknown }).name === 'string'
  ) {
    return (value as { name: string }).name;
  }
  return '';
}

export async function openMicrophoneSettings(): Promise<void> {
  if (!isDesktopHost()) {
    console.warn('[MediaPermissions] Microphone settings cannot be opened outside the desktop app');
    return;
  }
  try {
    await openMicrophoneSettingsCommand();
    sessionLog('info', '[MediaPermissions] Opened microphone privacy settings');
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    sessionLog('error', `[MediaPermissions] Failed to open microphone settings: ${message}`);
  }
}
