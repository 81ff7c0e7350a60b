// Microphone access on the host: opening the system's microphone privacy settings.
import { errorText, sessionLog } from '../../core';
import { isDesktopHost, openMicrophoneSettings as openMicrophoneSettingsCommand } from '../../host';

export async function openMicrophoneSettings(): Promise<void> {
  if (!isDesktopHost()) {
    console.warn('[MediaPermissions] Microphone settings cannot be opened outside the desktop app');
    return;
  }
  try {
    await openMicrophoneSettingsCommand();
    sessionLog('info', '[MediaPermissions] Opened microphone privacy settings');
  } catch (error) {
    sessionLog(
      'error',
      `[MediaPermissions] Failed to open microphone settings: ${errorText(error)}`,
    );
  }
}
