// The sharing page's fixed tables and the plain rules behind it: load failure texts,
// import file naming and checks, and the publish form's validity and metadata.
import { SHARE_DEVICES } from '../../../device';
import { SharingCancelledError, SharingTimeoutError } from '../answerDeadline';
import { isVelloranError, sharingFailureText } from '../networkErrors';
import { MAX_LIST_ENTRIES } from '../networkRecords';

export const BROWSE_PAGE_SIZE = 24;
export const BROWSE_MAX_LIMIT = MAX_LIST_ENTRIES;
export const SEARCH_DEBOUNCE_MS = 350;
export const NETWORK_IMPORT_MAX_BYTES = 25 * 1024 * 1024;

export const BROWSE_DEVICE_OPTIONS: ReadonlyArray<{ value: string; label: string }> = [
  { value: '', label: 'All EP devices' },
  ...SHARE_DEVICES,
];

export const BROWSE_SORT_OPTIONS = [
  { value: 'popular', label: 'Popular' },
  { value: 'newest', label: 'Newest' },
  { value: 'downloads', label: 'Most downloaded' },
] as const;

export const PUBLISH_DEVICE_OPTIONS = BROWSE_DEVICE_OPTIONS.filter((o) => o.value !== '');

export const COMPATIBILITY_COLOURS: Record<string, string> = {
  native: 'green',
  verified: 'green',
  convertible: 'yellow',
  reported: 'gray',
  incompatible: 'red',
};

export const compatibilityColour = (relation: string) => COMPATIBILITY_COLOURS[relation] ?? 'gray';

export const isOffline = () => typeof navigator !== 'undefined' && navigator.onLine === false;

export function browseErrorText(error: unknown, displayAddress: string, offline = isOffline()) {
  if (isVelloranError(error)) {
    if (error.status === 429) {
      return error.retryAfter !== undefined
        ? `Too many requests. Try again in about ${Math.ceil(error.retryAfter)}s.`
        : 'Too many requests.';
    }
    return sharingFailureText(error, '');
  }
  if (error instanceof SharingTimeoutError || error instanceof SharingCancelledError)
    return error.message;
  if (offline) return 'You appear to be offline. Reconnect and try again.';
  return `Could not reach ${displayAddress}. Try again.`;
}

export function canLoadMore(query: string, received: number, limit: number): boolean {
  return !query.trim() && received >= limit && limit < BROWSE_MAX_LIMIT;
}

/**
 * What the page says when the service sent more than it reads: a browse answer longer than
 * the limit asked for, a search answer past the most the page shows.
 */
export function listCutText(sent: number, shown: number, asked: number | null): string | null {
  if (sent <= shown) return null;
  const what = asked === null ? `${sent} results` : `${sent} items where ${asked} were asked for`;
  return `The sharing service sent ${what}; only the first ${shown} are shown.`;
}

export function nextLimit(limit: number): number {
  return Math.min(BROWSE_MAX_LIMIT, limit + BROWSE_PAGE_SIZE);
}

// Import

function fourCc(bytes: Uint8Array, at: number): string {
  let out = '';
  for (let i = at; i < at + 4; i++) out += String.fromCharCode(bytes[i] ?? 0);
  return out;
}

export function isEditorAudio(bytes: Uint8Array): boolean {
  const head = fourCc(bytes, 0);
  const form = fourCc(bytes, 8);
  return (
    (head === 'RIFF' && form === 'WAVE') ||
    (head === 'FORM' && (form === 'AIFF' || form === 'AIFC'))
  );
}

export function importFileExtension(contentType: string): string {
  const type = contentType.toLowerCase();
  if (type.includes('aiff') || type.includes('aif') || type.includes('x-aiff')) return 'aif';
  if (type.includes('mpeg') || type.includes('mp3')) return 'mp3';
  if (type.includes('flac')) return 'flac';
  return 'wav';
}

export function importFileName(title: string): string {
  return (title || 'patch').replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 60);
}

// Publish

export interface PublishForm {
  title: string;
  description: string;
  deviceId: string;
  typeId: string;
  licenceId: string;
  genreIds: string[];
  tags: string[];
  bpm?: number;
  musicalKey?: string;
}

export function parseTags(text: string): string[] {
  return text
    .split(',')
    .map((tag) => tag.trim())
    .filter(Boolean);
}

export function isPublishFormValid(form: PublishForm): boolean {
  return (
    form.title.trim().length >= 3 &&
    form.description.trim().length >= 10 &&
    form.tags.length > 0 &&
    !!form.typeId &&
    !!form.deviceId &&
    !!form.licenceId
  );
}

// The metadata the service files a patch under, its keys in this order.
export function buildPublishMeta(form: PublishForm) {
  return {
    title: form.title.trim(),
    description: form.description.trim(),
    typeId: form.typeId,
    deviceId: form.deviceId,
    licenceId: form.licenceId,
    genreIds: form.genreIds,
    tags: form.tags,
    bpm: form.bpm ?? null,
    musicalKey: form.musicalKey ?? null,
    sourceApp: 'tamblewick',
  };
}

export function publishFileName(sampleName: string | undefined, title: string): string {
  const base = sampleName || title || 'patch';
  return base.replace(/[^A-Za-z0-9._ -]+/g, '_') + '.wav';
}
