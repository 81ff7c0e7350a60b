// Sample pack records, their summaries, and the cancel token long pack work checks between steps.

export interface PackSample {
  id: string;
  name: string;
  audioData: Uint8Array;
  audioByteLength?: number;
  sampleRate: number;
  bitDepth: number;
  channels: number;
  rootNote?: number;
  sourceLabel?: string;
}

export interface SamplePack {
  id: string;
  name: string;
  description?: string;
  tags?: string[];
  createdAt: number;
  modifiedAt: number;
  samples: PackSample[];
  dataDir?: string;
  /** An import is still filling the pack; one left so at start was cut off and is removed. */
  importing?: boolean;
}

export type NewPackSample = Omit<PackSample, 'id'> & { id?: string };

export type NewSamplePack = Omit<SamplePack, 'id' | 'createdAt' | 'modifiedAt' | 'samples'> & {
  id?: string;
  createdAt?: number;
  modifiedAt?: number;
  samples: NewPackSample[];
};

export type SamplePackPatch = Partial<
  Pick<SamplePack, 'name' | 'description' | 'tags' | 'importing'>
> & {
  samples?: NewPackSample[];
};

export interface PackSampleSummary {
  id: string;
  name: string;
  sampleRate: number;
  bitDepth: number;
  channels: number;
  rootNote?: number;
  sourceLabel?: string;
  audioByteLength: number;
}

export interface SamplePackSummary {
  id: string;
  name: string;
  createdAt: number;
  modifiedAt: number;
  description?: string;
  tags?: string[];
  sampleCount: number;
  totalBytes: number;
  sampleSummaries: PackSampleSummary[];
}

export const PACKS_STORE = 'sample_packs';
export const PACK_SUMMARY_STORE = 'sample_pack_metadata';

export function sampleByteLength(sample: PackSample): number {
  return sample.audioByteLength ?? sample.audioData.length;
}

export function buildPackSummary(pack: SamplePack): SamplePackSummary {
  const sampleSummaries = pack.samples.map((s) => ({
    id: s.id,
    name: s.name,
    sampleRate: s.sampleRate,
    bitDepth: s.bitDepth,
    channels: s.channels,
    rootNote: s.rootNote,
    sourceLabel: s.sourceLabel,
    audioByteLength: sampleByteLength(s),
  }));
  return {
    id: pack.id,
    name: pack.name,
    createdAt: pack.createdAt,
    modifiedAt: pack.modifiedAt,
    description: pack.description,
    tags: pack.tags,
    sampleCount: pack.samples.length,
    totalBytes: sampleSummaries.reduce((sum, s) => sum + s.audioByteLength, 0),
    sampleSummaries,
  };
}

// Pack and sample ids become folder and file names. Only plain ids are kept; anything
// else (slashes, dots, "..", very long text) is replaced so no id can write outside its
// pack folder.
const SAFE_ID = /^[A-Za-z0-9_-]{1,64}$/;

export function isSafePackId(id: string | undefined): id is string {
  return typeof id === 'string' && SAFE_ID.test(id);
}

export function safeIdOrNew(id: string | undefined): string {
  return isSafePackId(id) ? id : crypto.randomUUID();
}

export class OperationCancelledError extends Error {
  constructor(message = 'Operation cancelled by user') {
    super(message);
    this.name = 'OperationCancelledError';
  }
}

export interface CancelToken {
  cancelled: boolean;
}

export function throwIfCancelled(token: CancelToken | undefined): void {
  if (token?.cancelled) throw new OperationCancelledError();
}
