// The records the sharing service sends and the app keeps (field names as on the wire).

export interface AppToken {
  token: string;
  expiresAt: string;
}

export interface NetworkProfile {
  handle: string;
  [field: string]: unknown;
}

export interface NetworkItemCard {
  id: string;
  slug: string;
  title: string;
  description: string;
  type_name: string;
  device_name: string | null;
  attribution_name: string;
  like_count: number;
  download_count: number;
  has_preview: number;
  cover_key: string | null;
  cover_alt?: string;
}

export type CompatibilityRelation =
  'native' | 'verified' | 'convertible' | 'reported' | 'incompatible';

export interface NetworkItemCompatibility {
  device: string;
  deviceName: string;
  relation: CompatibilityRelation | string;
  lossy: boolean;
}

export interface NetworkItem {
  id: string;
  slug: string;
  title: string;
  type: { name: string };
  sourceDevice: { name: string };
  bpm?: number;
  musicalKey?: string;
  attribution: string;
  description?: string;
  cover?: { url: string; alt?: string };
  compatibility: NetworkItemCompatibility[];
}

export interface TaxonomyEntry {
  id: string;
  name: string;
}

export interface NetworkTaxonomy {
  types: TaxonomyEntry[];
  licences: TaxonomyEntry[];
  genres: TaxonomyEntry[];
}

export interface PublishResult {
  slug: string;
  held: boolean;
}

export interface ProjectPublishResult {
  id: string;
  slug: string;
}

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
