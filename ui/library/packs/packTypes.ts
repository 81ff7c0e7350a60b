// Sample pack records, their summaries, and the cancel token long pack work checks between steps.
import {
  isSafePackId,
  type PackSample,
  type SamplePack,
  type SamplePackSummary,
} from './packRecords';

export {
  isSafePackId,
  type PackSample,
  type SamplePack,
  type SamplePackSummary,
} from './packRecords';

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
