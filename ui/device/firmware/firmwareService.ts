// Finds the newest firmware of a device model on the maker's download page, keeps the
// answer for a day, and compares it with what the device reports.
import { getVersion, hostFetch, hostPlatform, isDesktopHost } from '../../host';
import {
  BodyTooLargeError,
  readBodyWithin,
  responsePieces,
  type BodyPieces,
} from '../../core/outside/boundedBody';
import { errorText } from '../../core/diagnostics/errors';
import { sessionLog } from '../../core/diagnostics/sessionLog';
import {
  firmwarePageUrls,
  isFirmwareCheckSetUp,
  NATIVE_HOST_NAME,
  PRODUCT_PAGE_URL,
  type FirmwareDeviceType,
} from './firmwareSettings';
import { DEVICE_MODEL_SPECS, resolveModelSpec } from '../models/deviceModels';
import { parseFirmwareVersion } from './firmwarePage';

export const FIRMWARE_CACHE_PREFIX = 'tamblewick_firmware_v3_';
export const FIRMWARE_CACHE_TTL_MS = 86_400_000;
/** Bytes of a download page read at most: a longer page is not read on and not parsed. */
export const MAX_FIRMWARE_PAGE_BYTES = 2 * 1024 * 1024;

export interface FirmwareCheckResult {
  updateAvailable: boolean;
  latestVersion: string | null;
  deviceType: FirmwareDeviceType;
}

async function userAgent(): Promise<string> {
  let version = '0.0.0';
  let platform = 'unknown';
  if (isDesktopHost()) {
    version = await getVersion().catch(() => version);
    platform = await hostPlatform().catch(() => platform);
  }
  return `Tamblewick/${version} (${NATIVE_HOST_NAME}/${platform}; firmware-check) +${PRODUCT_PAGE_URL}`;
}

// Inside the desktop program the page cannot reach the maker's site itself; the host's
// HTTP service does, within its URL scope.
async function hostGet(url: string, headers: Record<string, string>) {
  const response = await hostFetch({ url, headers: Object.entries(headers) });
  const pieces: BodyPieces = { next: () => response.readPiece(), cancel: () => response.cancel() };
  return { status: response.status, pieces };
}

async function pageGet(url: string, headers: Record<string, string>) {
  const response = await fetch(url, { method: 'GET', headers });
  return { status: response.status, pieces: responsePieces(response) };
}

export async function fetchFirmwarePage(address: string): Promise<string | null> {
  try {
    const headers = { 'User-Agent': await userAgent(), Accept: 'text/html' };
    const { status, pieces } = await (isDesktopHost() ? hostGet : pageGet)(address, headers);
    if (status < 200 || status > 299) {
      void pieces.cancel().catch(() => undefined);
      console.warn(`[firmwareService] Fetch failed with status ${status}`);
      sessionLog('warn', `[Firmware] HTTP fetch failed: status=${status}`);
      return null;
    }
    return new TextDecoder().decode(await readBodyWithin(pieces, MAX_FIRMWARE_PAGE_BYTES));
  } catch (error) {
    if (error instanceof BodyTooLargeError) {
      sessionLog(
        'warn',
        `[Firmware] Download page is longer than ${MAX_FIRMWARE_PAGE_BYTES} bytes: not read further`,
      );
      return null;
    }
    console.warn('[firmwareService] HTTP fetch error:', error);
    sessionLog('error', `[Firmware] HTTP fetch error: ${errorText(error)}`);
    return null;
  }
}

const KNOWN_TYPES: readonly FirmwareDeviceType[] = DEVICE_MODEL_SPECS.map((s) => s.firmwareType);

export async function fetchLatestFirmwareVersion(type: string): Promise<string | null> {
  sessionLog('info', `[Firmware] Fetching latest firmware version: deviceType=${type}`);
  if (!KNOWN_TYPES.includes(type as FirmwareDeviceType)) {
    console.warn(`[firmwareService] Unknown device type: ${type}`);
    sessionLog('warn', `[Firmware] Unknown device type: ${type}`);
    return null;
  }
  const address = firmwarePageUrls()[type as FirmwareDeviceType];
  const html = await fetchFirmwarePage(address);
  if (html === null) {
    sessionLog('warn', `[Firmware] No HTML content received for deviceType=${type}`);
    return null;
  }
  const version = parseFirmwareVersion(html);
  if (version)
    sessionLog('info', `[Firmware] Firmware version found: deviceType=${type}, version=${version}`);
  else {
    console.warn(`[firmwareService] Could not parse version from ${address}`);
    sessionLog(
      'warn',
      `[Firmware] Could not parse firmware version from response for deviceType=${type}`,
    );
  }
  return version;
}

// Views that open while a page is still being read wait for that read instead of
// asking the maker's site again.
const pending = new Map<string, Promise<string | null>>();

function fetchShared(type: string): Promise<string | null> {
  let request = pending.get(type);
  if (!request) {
    request = fetchLatestFirmwareVersion(type).finally(() => pending.delete(type));
    pending.set(type, request);
  }
  return request;
}

export async function getLatestFirmwareVersion(
  type: string,
  skipCache = false,
): Promise<string | null> {
  sessionLog(
    'info',
    `[Firmware] Getting latest firmware version: deviceType=${type}, skipCache=${skipCache}`,
  );
  const key = FIRMWARE_CACHE_PREFIX + type;
  if (!skipCache) {
    try {
      const raw = localStorage.getItem(key);
      if (raw === null) sessionLog('log', `[Firmware] Cache miss: deviceType=${type}`);
      else {
        const entry = JSON.parse(raw) as { version?: unknown; timestamp?: unknown };
        if (typeof entry.version !== 'string' || typeof entry.timestamp !== 'number')
          throw new Error('malformed cache entry');
        if (Date.now() - entry.timestamp < FIRMWARE_CACHE_TTL_MS) {
          sessionLog('log', `[Firmware] Cache hit: deviceType=${type}, version=${entry.version}`);
          return entry.version;
        }
        sessionLog('log', `[Firmware] Cache expired: deviceType=${type}`);
      }
    } catch (error) {
      console.warn('[firmwareService] Failed to read cache:', error);
      sessionLog(
        'warn',
        `[Firmware] Failed to read cache for deviceType=${type}: ${errorText(error)}`,
      );
    }
  }
  const version = await fetchShared(type);
  if (!version) {
    sessionLog('warn', `[Firmware] No firmware version found for deviceType=${type}`);
    return null;
  }
  try {
    localStorage.setItem(key, JSON.stringify({ version, timestamp: Date.now() }));
    sessionLog('log', `[Firmware] Cached version: deviceType=${type}, version=${version}`);
  } catch (error) {
    sessionLog(
      'warn',
      `[Firmware] Failed to save cache for deviceType=${type}: ${errorText(error)}`,
    );
  }
  return version;
}

export function compareVersionTriples(a: string, b: string): number {
  const pa = a.split('.');
  const pb = b.split('.');
  for (let i = 0; i < 3; i++) {
    const x = Number(pa[i]);
    const y = Number(pb[i]);
    const diff = (Number.isFinite(x) ? x : 0) - (Number.isFinite(y) ? y : 0);
    if (diff !== 0) return diff;
  }
  return 0;
}

const VERSION_SHAPE = /^\d+\.\d+(?:\.\d+)?$/;

export function isNewerFirmware(
  current: string | null | undefined,
  latest: string | null | undefined,
): boolean {
  if (!current || !latest || !VERSION_SHAPE.test(current) || !VERSION_SHAPE.test(latest))
    return false;
  if (Number(latest.split('.')[0]) >= 1000) return false;
  return compareVersionTriples(latest, current) > 0;
}

export function firmwareDeviceType(product: string | null | undefined): FirmwareDeviceType | null {
  return resolveModelSpec(product)?.firmwareType ?? null;
}

export async function checkFirmwareUpdate(
  product: string,
  current: string,
): Promise<FirmwareCheckResult | null> {
  // Without the maker's site nothing is asked: not a failure, a build without the check.
  if (!isFirmwareCheckSetUp()) {
    sessionLog('info', '[Firmware] Firmware checks are not set up in this build');
    return null;
  }
  sessionLog('info', `[Firmware] Checking device firmware update: currentVersion=${current}`);
  const deviceType = firmwareDeviceType(product);
  if (!deviceType) {
    console.warn(`[firmwareService] Unknown product: ${product}`);
    sessionLog('warn', '[Firmware] Unknown product name, cannot determine device type');
    return null;
  }
  const latest = await getLatestFirmwareVersion(deviceType);
  if (!latest) {
    sessionLog(
      'warn',
      `[Firmware] Could not determine latest firmware for deviceType=${deviceType}`,
    );
    return { updateAvailable: false, latestVersion: null, deviceType };
  }
  const updateAvailable = isNewerFirmware(current, latest);
  sessionLog(
    'info',
    `[Firmware] Firmware check result: deviceType=${deviceType}, currentVersion=${current}, latestVersion=${latest}, updateAvailable=${updateAvailable}`,
  );
  return { updateAvailable, latestVersion: latest, deviceType };
}
