// The sharing service's answers, one schema each (field names as on the wire): the client
// reads every answer through its schema, and a value that does not fit is damage named by
// entry and field; the answer is refused whole, never read in part. Fields the service adds
// beyond these are its own business and pass unread.
import * as z from 'zod';

/** Cards a browse or search answer is read for at most ("Load more" stops there). */
export const MAX_LIST_ENTRIES = 240;
/** Devices an item's "Works on" list is read for at most. */
export const MAX_COMPATIBILITY_ENTRIES = 24;
/** Entries each list of the taxonomy is read for at most. */
export const MAX_TAXONOMY_ENTRIES = 240;
/** Bytes of one JSON answer read at most. */
export const MAX_ANSWER_BYTES = 8 * 1024 * 1024;
/** A retry time longer than a day is no retry time. */
export const MAX_RETRY_SECONDS = 86_400;

const count = z.number().int({ error: 'a count of 0 or more' }).min(0, 'a count of 0 or more');
const nonEmpty = z.string().min(1, 'a text that is not empty');

/** The token endpoints' answer, and what the credential store keeps. */
export const AppTokenRecord = z.object({ token: z.string(), expiresAt: z.string() });

/** GET "/me": only the handle is read. */
export const NetworkProfileRecord = z.looseObject({ handle: z.string() });

/** One browse or search result. */
export const NetworkItemCardRecord = z.object({
  id: z.string(),
  slug: z.string(),
  title: z.string(),
  description: z.string(),
  type_name: z.string(),
  device_name: z.string().nullable(),
  attribution_name: z.string(),
  like_count: count,
  download_count: count,
  has_preview: z.number(),
  cover_key: z.string().nullable(),
  cover_alt: z.string().optional(),
});

/** GET "/items" and "/search". */
export const ItemListRecord = z.object({ results: z.array(NetworkItemCardRecord) });

export const COMPATIBILITY_RELATIONS = [
  'native',
  'verified',
  'convertible',
  'reported',
  'incompatible',
] as const;

export const NetworkItemCompatibilityRecord = z.object({
  device: z.string(),
  deviceName: z.string(),
  relation: z.enum(COMPATIBILITY_RELATIONS),
  lossy: z.boolean(),
});

/** GET "/items/<slug or id>". */
export const NetworkItemRecord = z.object({
  id: z.string(),
  slug: z.string(),
  title: z.string(),
  type: z.object({ name: z.string() }),
  sourceDevice: z.object({ name: z.string() }),
  bpm: z
    .number()
    .min(1, 'a tempo from 1 to 999 BPM')
    .max(999, 'a tempo from 1 to 999 BPM')
    .optional(),
  musicalKey: z.string().optional(),
  attribution: z.string(),
  description: z.string().optional(),
  cover: z.object({ url: z.string(), alt: z.string().optional() }).optional(),
  compatibility: z.array(NetworkItemCompatibilityRecord),
});

const TaxonomyEntryRecord = z.object({ id: z.string(), name: z.string() });

/** GET "/taxonomy". */
export const NetworkTaxonomyRecord = z.object({
  types: z.array(TaxonomyEntryRecord),
  licences: z.array(TaxonomyEntryRecord),
  genres: z.array(TaxonomyEntryRecord),
});

/** POST "/items": the published item's slug, and whether it is held for review. */
export const PublishAnswerRecord = z.object({ slug: nonEmpty, held: z.boolean().optional() });

/** POST "/projects". */
export const ProjectPublishAnswerRecord = z.object({ id: z.string(), slug: nonEmpty });

/** The JSON body of a refusal: every field optional, each of its own type when present. */
export const RefusalRecord = z.object({
  error: z.string().optional(),
  message: z.string().optional(),
  retryAfter: z
    .number()
    .min(0, 'a wait of 0 to 86400 seconds')
    .max(MAX_RETRY_SECONDS, 'a wait of 0 to 86400 seconds')
    .optional(),
});

/** The names the damage texts give each answer. */
export const ANSWER_NAMES = {
  token: "the sharing service's token",
  profile: "the sharing service's profile",
  items: "the sharing service's list of items",
  item: "the sharing service's item",
  taxonomy: "the sharing service's list of types, licences and genres",
  publish: "the sharing service's publish answer",
  projectPublish: "the sharing service's project publish answer",
  refusal: "the sharing service's refusal",
  storedToken: 'the stored sign-in token',
} as const;

/**
 * `answer` with its list under `key` cut to `max` entries, and how many the service sent.
 * Entries past the cut are never read: the answer is checked as kept. An answer without such
 * a list is handed on as it is, for its schema to name.
 */
export function cutList(
  answer: unknown,
  key: string,
  max: number,
): { answer: unknown; sent: number } {
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer))
    return { answer, sent: 0 };
  const list = (answer as Record<string, unknown>)[key];
  if (!Array.isArray(list)) return { answer, sent: 0 };
  if (list.length <= max) return { answer, sent: list.length };
  return { answer: { ...answer, [key]: list.slice(0, max) }, sent: list.length };
}
