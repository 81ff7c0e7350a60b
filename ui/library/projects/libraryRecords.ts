// The project library's stored records as their schema, and their reading: every record read
// from the database goes through it, so one that does not fit (written by a damaged store, or
// by hand) is damage named by its key and field, never a record half read.
import * as z from 'zod';
import { byteArraySchema, checkRecord, readRecord, type RecordDamageError } from '../../core';
import { DEVICE_MODELS } from '../../device';
import { crc32Schema, GROUP_LETTERS, librarySampleSchema, slotSchema } from '../../project-codec';
import { readRecordPlace as readPlace, type RecordPlace } from '../recordFolders';

const count = z.number().int().min(0, { error: 'a whole number from 0' });

const groupSummarySchema = z.object({
  group: z.enum(GROUP_LETTERS),
  assignedPads: count,
  soundIds: z.array(z.number()),
  padTypes: z.object({ sample: count, loop: count, synth: count }),
});

/**
 * A stored project. Fields the first library versions did not write read as their empty value
 * (no tempo, no group summaries, no tags, the epoch), so an older record stays readable; a field
 * present with a value that does not fit is damage.
 */
const projectShape = z.object({
  id: z.string(),
  name: z.string(),
  // 0 reads as no tempo (`normalizeProjectBpm`)
  bpm: z.number().default(0),
  groups: z.array(groupSummarySchema).default([]),
  tags: z.array(z.string()).default([]),
  sourceDevice: z.string().optional(),
  sourceDeviceModel: z.enum(DEVICE_MODELS).optional(),
  sourceSlot: z.string().optional(),
  tarData: byteArraySchema,
  samples: z.array(librarySampleSchema).optional(),
  /**
   * Sounds its pads play that the archive it was imported from lacked (listed but absent, or
   * left out damaged): those pads are silent, and an export lists them as missing.
   */
  missingSounds: z.array(slotSchema).optional(),
  /**
   * The CRC-32 the project archive had as the device gave it (read off the device by a pull, or
   * kept by the backup it was imported from and matched), when that is what the library holds;
   * absent when nothing checked it or the archive was made here (a conversion).
   */
  checkedChecksum: crc32Schema.optional(),
  createdAt: z.number().default(0),
  modifiedAt: z.number().default(0),
  dataDir: z.string().optional(),
});

/** Each slot's sound is kept once: a second copy would be uploaded as another sound. */
export const libraryProjectSchema = projectShape.superRefine((record, ctx) => {
  const seen = new Set<number>();
  (record.samples ?? []).forEach((sample, index) => {
    if (seen.has(sample.soundId))
      ctx.addIssue({
        code: 'custom',
        path: ['samples', index, 'soundId'],
        message: 'a slot whose sound is kept once',
      });
    seen.add(sample.soundId);
  });
});

export type LibraryProject = z.output<typeof libraryProjectSchema>;

/**
 * The record as the user knows it: the project's name where the stored value still holds one
 * ("The library project “P01”"), else its key.
 */
function recordName(value: unknown, key: unknown): string {
  const name =
    typeof value === 'object' && value !== null ? (value as { name?: unknown }).name : undefined;
  return typeof name === 'string' && name.trim() !== ''
    ? `The library project “${name.length > 60 ? `${name.slice(0, 60)}…` : name}”`
    : `The library record ${String(key)}`;
}

/** A stored project record, or the `RecordDamageError` naming what in it does not fit. */
export function readStoredProject(value: unknown, key: IDBValidKey): LibraryProject {
  return readRecord(libraryProjectSchema, value, recordName(value, key));
}

/** The record, or its damage, without throwing: for readers that go on and say what they left. */
export function checkStoredProject(
  value: unknown,
  key: IDBValidKey,
): { ok: true; value: LibraryProject } | { ok: false; damage: RecordDamageError } {
  return checkRecord(libraryProjectSchema, value, recordName(value, key));
}

/** The id and folder of a stored record; damage throws, so no sweep takes a folder for unowned. */
export function readProjectPlace(value: unknown, key: IDBValidKey): RecordPlace {
  return readPlace(value, recordName(value, key));
}
