// Names that become folder and file names inside the Live Set ZIP.

/** Separators, reserved and control characters and white space become "_"; never "." or "..". */
export function sanitizeAlsName(name: string): string {
  const cleaned = name
    .normalize('NFKD')
    // eslint-disable-next-line no-control-regex -- control characters are what is being replaced
    .replace(/[\\/:*?"<>|\u0000-\u001f\s]/g, '_')
    .trim();
  // a name of dots alone would climb out of (or stay on) its folder inside the archive
  if (cleaned === '' || /^\.+$/.test(cleaned)) return 'Unnamed';
  return cleaned;
}
