// Asks the update service for a newer version, decides whether to offer it, downloads
// the installer into the download folder and proves it against the announced digest.
import { BodyTooLargeError, readBodyWithin } from '../../core/outside/boundedBody';
import { APP_VERSION } from '../../core/settings/constants';
import { errorText } from '../../core/diagnostics/errors';
import { deadline, untilAborted } from '../../core/outside/deadline';
import { checkRecord, type RecordDamageError } from '../../core/outside/records';
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { sha256Hex } from '../../core/files/sha256';
import { APP_URLS } from './appUrls';
import { defaultUpdateHost, type UpdateHost } from './updateHost';
import {
  severityOf,
  type DownloadProgress,
  type UpdateDownload,
  type UpdateDownloadResult,
  type UpdateInfo,
} from './updateTypes';
import { UPDATE_ANSWER_NAME, UpdateInfoRecord } from './updateRecords';
import { compareVersions, isStrictVersion } from './versions';
import { formatBytes } from './whatsNew';

export const UPDATE_CACHE_KEY = 'tamblewick_update_cache';
export const DISMISSED_UPDATE_KEY = 'tamblewick_dismissed_update';
const CACHE_MS = 300_000;
const DISMISS_MS = 604_800_000;

let host: UpdateHost = defaultUpdateHost();

export function setUpdateHostForTests(next: UpdateHost): void {
  host = next;
}

function readCache(): { data: UpdateInfo; timestamp: number } | null {
  try {
    const text = localStorage.getItem(UPDATE_CACHE_KEY);
    if (!text) return null;
    const entry = JSON.parse(text) as { data?: unknown; timestamp?: unknown } | null;
    if (typeof entry?.timestamp !== 'number') return null;
    // What was kept is read through the answer's schema again: storage is outside too.
    const reading = checkRecord(UpdateInfoRecord, entry.data, UPDATE_ANSWER_NAME);
    if (!reading.ok) throw reading.damage;
    return { data: reading.value, timestamp: entry.timestamp };
  } catch (error) {
    console.error('Failed to read update cache:', error);
    sessionLog('warn', `[Update] Failed to read update cache: ${errorText(error)}`);
    return null;
  }
}

function writeCache(data: UpdateInfo): void {
  try {
    localStorage.setItem(UPDATE_CACHE_KEY, JSON.stringify({ data, timestamp: Date.now() }));
  } catch (error) {
    console.error('Failed to cache update info:', error);
    sessionLog('warn', `[Update] Failed to cache update info: ${errorText(error)}`);
  }
}

/**
 * The refusal of an answer that does not fit its schema: "Invalid update API response", with
 * the damage (which field holds what) as its cause for the manual check to name.
 */
export class InvalidUpdateAnswerError extends Error {
  constructor(readonly damage: RecordDamageError) {
    super('Invalid update API response', { cause: damage });
    this.name = 'InvalidUpdateAnswerError';
  }
}

/** Seconds the update service may take to answer a check, headers and body together. */
export const UPDATE_ANSWER_SECONDS = 30;

/** The update service did not answer within `UPDATE_ANSWER_SECONDS`: nothing is offered. */
export class UpdateCheckTimeoutError extends Error {
  constructor() {
    super(`The update service did not answer within ${UPDATE_ANSWER_SECONDS} seconds.`);
    this.name = 'UpdateCheckTimeoutError';
  }
}

export const UPDATES_NOT_SET_UP = 'Update checks are not set up in this build';

// A build without an update service has nothing to check: a plain state, not a failure.
export class UpdatesNotSetUpError extends Error {
  constructor() {
    super(UPDATES_NOT_SET_UP);
    this.name = 'UpdatesNotSetUpError';
  }
}

export const isUpdateServiceConfigured = () => APP_URLS.services.updatesApi !== '';

export async function checkForUpdates(skipCache = false): Promise<UpdateInfo> {
  if (!isUpdateServiceConfigured()) {
    sessionLog('info', `[Update] ${UPDATES_NOT_SET_UP}`);
    throw new UpdatesNotSetUpError();
  }
  sessionLog('info', `[Update] Checking for updates: skipCache=${skipCache}`);
  if (!skipCache) {
    const cached = readCache();
    if (cached && Date.now() - cached.timestamp < CACHE_MS) {
      sessionLog(
        'log',
        `[Update] Returning cached update info: updateAvailable=${cached.data.updateAvailable}, latestVersion=${cached.data.latestVersion}`,
      );
      return cached.data;
    }
  }
  try {
    const endpoint = APP_URLS.services.updatesApi;
    const [version, platform, arch] = await Promise.all([
      host.appVersion(),
      host.platform(),
      host.arch(),
    ]);
    const url =
      `${endpoint}?current_version=${encodeURIComponent(version)}` +
      `&platform=${encodeURIComponent(platform)}&arch=${encodeURIComponent(arch)}`;
    const reading = checkRecord(UpdateInfoRecord, await askWithin(url), UPDATE_ANSWER_NAME);
    if (!reading.ok) {
      sessionLog('error', `[Update] Invalid update API response format: ${reading.damage.message}`);
      throw new InvalidUpdateAnswerError(reading.damage);
    }
    const data = reading.value;
    sessionLog(
      'info',
      `[Update] Update check succeeded: currentVersion=${data.currentVersion}, latestVersion=${data.latestVersion}, updateAvailable=${data.updateAvailable}, severity=${data.severity ?? 'none'}`,
    );
    writeCache(data);
    return data;
  } catch (error) {
    console.error('Failed to check for updates:', error);
    sessionLog('error', `[Update] Update check failed: ${errorText(error)}`);
    throw error;
  }
}

// The service's answer as JSON, once it has come whole within its time; the request is
// stopped when the time runs out.
async function askWithin(url: string): Promise<unknown> {
  const watch = deadline(UPDATE_ANSWER_SECONDS, () => new UpdateCheckTimeoutError());
  try {
    const response = await untilAborted(
      fetch(url, { headers: { Accept: 'application/json' }, signal: watch.signal }),
      watch.signal,
    );
    if (!response.ok) {
      void response.body?.cancel().catch(() => undefined);
      sessionLog('error', `[Update] Update check HTTP error: status=${response.status}`);
      throw new Error(`Update check failed: ${response.status}`);
    }
    return await untilAborted(response.json() as Promise<unknown>, watch.signal);
  } finally {
    watch.done();
  }
}

const OS_KEYS: Record<string, string> = { macos: 'darwin', windows: 'win32' };
const ARCH_KEYS: Record<string, string> = { aarch64: 'arm64', x86_64: 'x64' };

export async function getPlatformDownload(info: UpdateInfo): Promise<UpdateDownload | null> {
  if (!info.downloads) return null;
  try {
    const platform = await host.platform();
    const arch = await host.arch();
    const os = OS_KEYS[platform] ?? platform;
    const byArch = info.downloads[os];
    if (!byArch) return null;
    if (os === 'android' && byArch.universal) return byArch.universal;
    return byArch[ARCH_KEYS[arch] ?? arch] ?? null;
  } catch {
    return null;
  }
}

/**
 * Whether the service's answer offers a version newer than the one running. The service's
 * own flag is not enough: an answer that calls the same or an older version an update (a
 * downgrade marked critical among them) offers nothing.
 */
export function isNewerThanRunning(
  info: Pick<UpdateInfo, 'updateAvailable' | 'latestVersion'>,
  running = APP_VERSION,
): boolean {
  if (!info.updateAvailable) return false;
  if (compareVersions(info.latestVersion, running) > 0) return true;
  sessionLog(
    'info',
    `[Update] Not offered: version ${info.latestVersion} is not newer than the running ${running}`,
  );
  return false;
}

export function shouldShowUpdate(
  info: UpdateInfo,
  now = Date.now(),
  running = APP_VERSION,
): boolean {
  if (!isNewerThanRunning(info, running)) return false;
  const severity = severityOf(info);
  if (severity === 'critical') return true;
  try {
    const text = localStorage.getItem(DISMISSED_UPDATE_KEY);
    if (text) {
      const d = JSON.parse(text) as { version?: unknown; timestamp?: unknown };
      if (
        d.version === info.latestVersion &&
        typeof d.timestamp === 'number' &&
        now - d.timestamp < DISMISS_MS
      ) {
        return false;
      }
    }
  } catch {
    // A broken dismissal record is ignored.
  }
  return severity === 'recommended';
}

export function dismissUpdate(version: string): void {
  try {
    localStorage.setItem(DISMISSED_UPDATE_KEY, JSON.stringify({ version, timestamp: Date.now() }));
  } catch (error) {
    console.error('Failed to dismiss update:', error);
  }
}

export function clearUpdateCache(): void {
  try {
    localStorage.removeItem(UPDATE_CACHE_KEY);
  } catch {
    // Nothing to clear.
  }
}

export function getLastUpdateCheckTime(): Date | null {
  const cached = readCache();
  return cached ? new Date(cached.timestamp) : null;
}

export async function verifySha256(bytes: Uint8Array, expectedHex: string): Promise<boolean> {
  try {
    return (await sha256Hex(bytes)) === expectedHex.toLowerCase();
  } catch (error) {
    console.error('Failed to verify file signature:', error);
    sessionLog('error', `[Update] Signature verification error: ${errorText(error)}`);
    return false;
  }
}

// Installer kinds we write, by the extension the download address ends in. The saved
// name is always ours: "Tamblewick-<major.minor.patch><extension from this table>".
const INSTALLER_EXTENSIONS = ['.exe', '.msi', '.dmg', '.pkg', '.appimage', '.deb', '.rpm', '.apk'];

export function installerFileName(version: string, url: string): string {
  if (!isStrictVersion(version))
    throw new Error('Refusing an update version that is not major.minor.patch');
  const last = new URL(url).pathname.split('/').pop() ?? '';
  const dot = last.lastIndexOf('.');
  const ext = dot >= 0 ? last.slice(dot).toLowerCase() : '';
  if (!INSTALLER_EXTENSIONS.includes(ext)) throw new Error('Unsupported installer type');
  return `Tamblewick-${version}${ext === '.appimage' ? '.AppImage' : ext}`;
}

/** The most an installer may be: the bound of a download whose size was not announced. */
export const MAX_INSTALLER_BYTES = 1024 ** 3;

/** A download that came larger than it may be: stopped there, and nothing saved. */
export class InstallerTooLargeError extends Error {
  constructor(announced: number) {
    super(
      announced > 0
        ? `The download is larger than the ${formatBytes(announced)} the update service announced, so it was stopped and nothing was saved.`
        : `The download is larger than ${formatBytes(MAX_INSTALLER_BYTES)}, more than an installer may be, so it was stopped and nothing was saved.`,
    );
    this.name = 'InstallerTooLargeError';
  }
}

// The installer's bytes, read within its announced size (or `MAX_INSTALLER_BYTES` when none
// was announced): an answer whose headers announce more is refused before its body is read,
// a body that runs past the bound is stopped there.
async function readInstaller(download: UpdateDownload): Promise<Uint8Array> {
  if (download.size > MAX_INSTALLER_BYTES)
    throw new Error(
      `The update service announced ${formatBytes(download.size)} for this installer, more than the ${formatBytes(MAX_INSTALLER_BYTES)} an installer may be, so nothing was downloaded.`,
    );
  const bound = download.size > 0 ? download.size : MAX_INSTALLER_BYTES;
  const response = await host.download(download.url);
  if (response.status < 200 || response.status >= 300) {
    void response.body.cancel().catch(() => undefined);
    sessionLog('error', `[Update] Download HTTP error: status=${response.status}`);
    throw new Error(`Download failed with status ${response.status}`);
  }
  const tooLarge = (told: string) => {
    sessionLog('error', `[Update] Download ${told}, past its bound of ${bound} bytes: stopped`);
    return new InstallerTooLargeError(download.size);
  };
  if (response.length !== null && response.length > bound) {
    void response.body.cancel().catch(() => undefined);
    throw tooLarge(`announces ${response.length} bytes`);
  }
  try {
    return await readBodyWithin(response.body, bound);
  } catch (error) {
    throw error instanceof BodyTooLargeError ? tooLarge('ran on') : error;
  }
}

export async function downloadUpdate(
  download: UpdateDownload,
  version: string,
  onProgress?: (p: DownloadProgress) => void,
): Promise<UpdateDownloadResult> {
  sessionLog(
    'info',
    `[Update] Starting update download: version=${version}, expectedSize=${download.size} bytes`,
  );
  try {
    const fileName = installerFileName(version, download.url);
    const filePath = `${await host.downloadDir()}/${fileName}`;
    const body = await readInstaller(download);
    const n = body.length;
    sessionLog('log', `[Update] Download received: size=${n} bytes`);
    onProgress?.({ downloadedBytes: n, totalBytes: download.size || n, percentage: 100 });
    if (!(await verifySha256(body, download.sha256))) {
      sessionLog('error', '[Update] File signature verification failed');
      throw new Error('File signature verification failed - download may be corrupted or tampered');
    }
    await host.writeFile(filePath, body);
    sessionLog(
      'info',
      `[Update] Update downloaded and verified successfully: version=${version}, size=${n} bytes`,
    );
    return { success: true, filePath, verified: true };
  } catch (error) {
    console.error('Failed to download update:', error);
    sessionLog('error', `[Update] Download failed: ${errorText(error)}`);
    return {
      success: false,
      error: error instanceof Error && error.message ? error.message : 'Unknown error',
      verified: false,
    };
  }
}

/**
 * Opens the folder that holds the downloaded installer, for the user to run it there: the
 * program never has the system run a program itself (the host refuses to open one).
 */
export async function showInstaller(path: string): Promise<void> {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  try {
    await host.openPath(cut > 0 ? path.slice(0, cut) : path);
  } catch (error) {
    console.error('Failed to open the folder of the installer:', error);
    throw error;
  }
}
