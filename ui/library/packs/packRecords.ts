// The sample-pack store's records as their schemas, and their reading: every pack and every
// summary read from the database goes through them, so one that does not fit (written by a
// damaged store, or by hand) is damage named by its key and field, never a pack half read.
import * as z from 'zod';
import {
  byteArraySchema,
  checkRecord,
  readRecord,
  type RecordDamageError,
  type RecordReading,
} from '../../core';
import { readRecordPlace, type RecordPlace } from '../recordFolders';

// Pack and sample ids become folder and file names. Only plain ids are kept; anything
// else (slashes, dots, "..", very long text) is replaced so no id can write outside its
// pack folder.
const SAFE_ID = /^[A-Za-z0-9_-]{1,64}$/;

export function isSafePackId(id: string | undefined): id is string {
  return typeof id === 'string' && SAFE_ID.test(id);
}

const count = z.number().int().min(0, { error: 'a whole number from 0' });
const midiNote = z
  .number()
  .int()
  .min(0, { error: 'a MIDI note from 0 to 127' })
  .max(127, { error: 'a MIDI note from 0 to 127' });

/**
 * One sample of a stored pack. `audioByteLength` came later (with the pack folders): where it
 * is absent the size of `audioData` counts, as it always did.
 */
export const packSampleSchema = z.object({
  id: z.string(),
  name: z.string(),
  /** The whole WAV; empty in a stored pack whose audio lies in its folder. */
  audioData: byteArraySchema,
  audioByteLength: count.optional(),
  sampleRate: count,
  bitDepth: count,
  channels: count,
  rootNote: midiNote.optional(),
  sourceLabel: z.string().optional(),
});

/**
 * A stored pack. Fields the first pack store did not write (`importing`) read as absent: not
 * being filled by an import. In a pack with a folder every sample's id is its file's name, so
 * an id unfit for a file name is damage.
 */
export const samplePackSchema = z
  .object({
    id: z.string(),
    name: z.string(),
    description: z.string().optional(),
    tags: z.array(z.string()).optional(),
    createdAt: z.number(),
    modifiedAt: z.number(),
    samples: z.array(packSampleSchema),
    dataDir: z.string().optional(),
    /** An import is still filling the pack; one left so at start was cut off and is removed. */
    importing: z.boolean().optional(),
  })
  .superRefine((pack, context) => {
    if (pack.dataDir === undefined) return;
    pack.samples.forEach((sample, index) => {
      if (!isSafePackId(sample.id))
        context.addIssue({
          code: 'custom',
          path: ['samples', index, 'id'],
          message: 'an id of at most 64 letters, digits, "_" or "-" (its file name)',
        });
    });
  });

const sampleSummarySchema = z.object({
  id: z.string(),
  name: z.string(),
  sampleRate: count,
  bitDepth: count,
  channels: count,
  rootNote: midiNote.optional(),
  sourceLabel: z.string().optional(),
  audioByteLength: count,
});

/** A pack's summary, the list's record: built from the pack and written beside it. */
export const packSummarySchema = z.object({
  id: z.string(),
  name: z.string(),
  createdAt: z.number(),
  modifiedAt: z.number(),
  description: z.string().optional(),
  tags: z.array(z.string()).optional(),
  sampleCount: count,
  totalBytes: count,
  sampleSummaries: z.array(sampleSummarySchema),
});

export type PackSample = z.output<typeof packSampleSchema>;
export type SamplePack = z.output<typeof samplePackSchema>;
export type SamplePackSummary = z.output<typeof packSummarySchema>;

const packName = (key: IDBValidKey) => `The sample pack record ${String(key)}`;
const summaryName = (key: IDBValidKey) => `The sample pack list entry ${String(key)}`;

/** A stored pack, or its damage, without throwing. */
export function checkStoredPack(value: unknown, key: IDBValidKey): RecordReading<SamplePack> {
  return checkRecord(samplePackSchema, value, packName(key));
}

/** A stored pack; throws the `RecordDamageError` naming what in it does not fit. */
export function readStoredPack(value: unknown, key: IDBValidKey): SamplePack {
  return readRecord(samplePackSchema, value, packName(key));
}

/** A stored summary, or its damage, without throwing. */
export function checkStoredSummary(
  value: unknown,
  key: IDBValidKey,
): RecordReading<SamplePackSummary> {
  return checkRecord(packSummarySchema, value, summaryName(key));
}

/** The id and folder of a stored pack, for its deletion: damage elsewhere in it does not stop it. */
export function readPackPlace(value: unknown, key: IDBValidKey): RecordPlace {
  return readRecordPlace(value, packName(key));
}

/** A record that does not fit, handed to a lister with the key to delete it by. */
export type OnDamagedRecord = (damage: RecordDamageError, key: string) => void;
