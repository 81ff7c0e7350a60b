// Console logger for detailed device traffic. Errors always print; log and warn
// only while debug logging is on.

let forced: boolean | null = null;
let cached: boolean | null = null;

function readStoredFlag(): boolean {
  try {
    if (typeof localStorage !== 'undefined' && localStorage.getItem('DEBUG') === 'true')
      return true;
  } catch {
    // storage may be blocked; fall through to the URL
  }
  try {
    if (typeof location !== 'undefined') {
      return new URLSearchParams(location.search).get('debug') === 'true';
    }
  } catch {
    // no usable location
  }
  return false;
}

export function isDebugLoggingEnabled(): boolean {
  if (forced !== null) return forced;
  if (cached === null) cached = readStoredFlag();
  return cached;
}

export function enableDebugLogging(): void {
  forced = true;
}

export function disableDebugLogging(): void {
  forced = null;
}

export const debugLog = {
  log(...args: unknown[]): void {
    if (isDebugLoggingEnabled()) console.log(...args);
  },
  warn(...args: unknown[]): void {
    if (isDebugLoggingEnabled()) console.warn(...args);
  },
  error(...args: unknown[]): void {
    console.error(...args);
  },
  refresh(): void {
    cached = null;
  },
};

export function enableDebug(): void {
  try {
    localStorage.setItem('DEBUG', 'true');
  } catch {
    // keep the in-memory decision even when storage is blocked
  }
  cached = true;
  console.log('Debug logging enabled. Refresh page for full effect.');
}

export function disableDebug(): void {
  try {
    localStorage.removeItem('DEBUG');
  } catch {
    // nothing stored to remove
  }
  cached = false;
  console.log('Debug logging disabled.');
}

/** Gives the page the two console helpers `enableDebug` and `disableDebug`. */
export function installDebugGlobals(
  target: Record<string, unknown> = globalThis as unknown as Record<string, unknown>,
): void {
  target.enableDebug = enableDebug;
  target.disableDebug = disableDebug;
}

export function toHex(bytes: ArrayLike<number>): string {
  let out = '';
  for (let i = 0; i < bytes.length; i++) {
    if (i > 0) out += ' ';
    out += bytes[i].toString(16).padStart(2, '0');
  }
  return out;
}

if (typeof window !== 'undefined')
  installDebugGlobals(window as unknown as Record<string, unknown>);
