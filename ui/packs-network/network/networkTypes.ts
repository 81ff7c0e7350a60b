// The records the sharing service sends and the app keeps (field names as on the wire): the
// answers' types are those of their schemas (networkRecords.ts).

import type * as z from 'zod';
import type {
  AppTokenRecord,
  NetworkItemCardRecord,
  NetworkItemRecord,
  NetworkProfileRecord,
  NetworkTaxonomyRecord,
  ProjectPublishAnswerRecord,
} from './networkRecords';

export type AppToken = z.infer<typeof AppTokenRecord>;
export type NetworkProfile = z.infer<typeof NetworkProfileRecord>;
export type NetworkItemCard = z.infer<typeof NetworkItemCardRecord>;
export type NetworkItem = z.infer<typeof NetworkItemRecord>;
export type NetworkTaxonomy = z.infer<typeof NetworkTaxonomyRecord>;

/** A browse or search answer as read: the cards kept, and how many the service sent. */
export interface NetworkItemList {
  results: NetworkItemCard[];
  sent: number;
}

/** An item as read, with how many "Works on" entries the service sent. */
export type NetworkItemAnswer = NetworkItem & { compatibilitySent: number };

export interface PublishResult {
  slug: string;
  held: boolean;
}

export type ProjectPublishResult = z.infer<typeof ProjectPublishAnswerRecord>;

export interface PublishRequest {
  bytes: Uint8Array;
  filename: string;
  contentType: string;
  meta: Record<string, unknown>;
}

export interface BrowseFilters {
  device?: string;
  type?: string;
  genre?: string;
  tag?: string;
  nature?: string;
  creator?: string;
  sort?: string;
  limit?: number;
}

export type NetworkDeepLink =
  | { kind: 'auth'; code: string; state: string }
  | { kind: 'item'; slug: string }
  | { kind: 'import'; id: string }
  | { kind: 'unknown'; raw: string };

export interface ConnectionCode {
  code: string;
  state: string;
}

export interface PendingNetworkLink {
  kind: 'item';
  ref: string;
}
