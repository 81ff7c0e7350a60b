// What changed since the version whose news the user last saw.
import { APP_VERSION } from '../../core/settings/constants';
import { APP_URLS } from './appUrls';
import { compareVersions } from './versions';

export interface ChangelogEntry {
  version: string;
  date: string;
  highlight?: string;
  changes: { category: string; items: string[] }[];
  youtubeUrl?: string;
  youtubeLabel?: string;
}

export const WHATS_NEW_SEEN_KEY = 'tamblewick_whats_new_seen';

export function getWhatsNewSeen(): string | null {
  try {
    return localStorage.getItem(WHATS_NEW_SEEN_KEY);
  } catch {
    return null;
  }
}

export function markWhatsNewSeen(version = APP_VERSION): void {
  try {
    localStorage.setItem(WHATS_NEW_SEEN_KEY, version);
  } catch {
    // Best effort.
  }
}

// A fresh installation has nothing new to show: it records the running version.
export function hasNewVersionSinceSeen(): boolean {
  const seen = getWhatsNewSeen();
  if (seen === null) {
    markWhatsNewSeen();
    return false;
  }
  return compareVersions(APP_VERSION, seen) > 0;
}

export async function fetchChangelog(lastSeen: string | null): Promise<ChangelogEntry[]> {
  try {
    const url = APP_URLS.services.changelog;
    if (!url) return [];
    const response = await fetch(url);
    if (!response.ok) return [];
    const list: unknown = await response.json();
    if (!Array.isArray(list)) return [];
    return (list as ChangelogEntry[]).filter(
      (e) =>
        typeof e?.version === 'string' &&
        (lastSeen === null || compareVersions(e.version, lastSeen) > 0),
    );
  } catch {
    return [];
  }
}

export function formatBytes(n: number): string {
  if (!n) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  const i = Math.min(units.length - 1, Math.floor(Math.log(n) / Math.log(1024)));
  return `${parseFloat((n / 1024 ** i).toFixed(2))} ${units[i]}`;
}
