// Small helpers the archive-based patch readers share.
export function isZipFile(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b;
}

export function lastPathPart(path: string): string {
  const parts = path.split('/');
  return parts[parts.length - 1];
}

const strictUtf8 = new TextDecoder('utf-8');

export type JsonObjectResult =
  { ok: true; value: Record<string, unknown> } | { ok: false; error: string };

/** Parses a JSON entry that must hold an object. */
export function parseJsonObject(bytes: Uint8Array): JsonObjectResult {
  try {
    const value: unknown = JSON.parse(strictUtf8.decode(bytes));
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
      return { ok: false, error: 'the JSON is not an object' };
    }
    return { ok: true, value: value as Record<string, unknown> };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
