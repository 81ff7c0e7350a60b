// Error reports promise anonymity: file paths (which carry user names), user names in
// any other form and device serials are replaced before a report leaves the computer.

const WINDOWS_PATH = /\b[A-Za-z]:[\\/][^\s"'`<>|]*/g;
const UNC_PATH = /\\\\[^\s"'`<>|]+/g;
const FILE_URL = /\bfile:\/\/[^\s"'`<>]*/gi;
// Unix-style absolute paths of at least two segments; web addresses are left alone
// because the scheme and host come before their first slash.
const UNIX_PATH = /(^|[\s"'`(=:,[])(\/[^\s"'`<>/:]+(?:\/[^\s"'`<>:]*)+)/g;
const USER_SEGMENT = /([\\/](?:Users|home|Documents and Settings)[\\/])[^\\/\s"'`]+/gi;
const SERIAL_FIELD = /\b(serial(?:\s*(?:number|no\.?))?\s*[:=#]?\s*)["']?[A-Za-z0-9-]{4,}["']?/gi;

const knownSecrets = new Set<string>();

// Serials of connected devices and the login name, when known, are removed wherever
// they appear.
export function registerRedactedValue(value: string | null | undefined): void {
  if (value && value.trim().length >= 3) knownSecrets.add(value.trim());
}

export function clearRedactedValuesForTests(): void {
  knownSecrets.clear();
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function redactReportText(text: string): string {
  let out = text
    .replace(FILE_URL, '<path>')
    .replace(WINDOWS_PATH, '<path>')
    .replace(UNC_PATH, '<path>')
    .replace(UNIX_PATH, '$1<path>')
    .replace(USER_SEGMENT, '$1<user>');
  for (const secret of knownSecrets) {
    out = out.replace(new RegExp(escapeRegExp(secret), 'gi'), '<redacted>');
  }
  return out.replace(SERIAL_FIELD, '$1<serial>');
}

// Every text value of a report's properties, one level deep.
export function redactProperties<T extends Record<string, unknown>>(props: T): T {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(props)) {
    out[key] = typeof value === 'string' ? redactReportText(value) : value;
  }
  return out as T;
}
