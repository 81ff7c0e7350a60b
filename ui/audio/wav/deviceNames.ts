// Turning file names into device sound names.

const DEVICE_NAME_MAX = 54;

/** Drops the extension and every character the device cannot show; at most 54 characters. */
export function sanitiseDeviceFileName(fileName: string): string {
  return fileName
    .replace(/\.[^.]*$/, '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .slice(0, DEVICE_NAME_MAX);
}

/** Removes a leading slot number ("001 kick" → "kick"), unless nothing would remain. */
export function stripSlotPrefix(name: string): string {
  const stripped = name.replace(/^\d+[ _-]+/, '');
  return stripped.length > 0 ? stripped : name;
}
