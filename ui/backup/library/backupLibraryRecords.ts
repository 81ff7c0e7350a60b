// The backup library's stored records as their schema, and their reading: every record read
// from the database goes through it, so one that does not fit (written by a damaged store, or
// by hand) is damage named by its key and field, never a backup half read.
import * as z from 'zod';
import { byteArraySchema, checkRecord, readRecord, type RecordReading } from '../../core';
import { readRecordPlace, type RecordPlace } from '../../library';

/**
 * A stored backup. Fields the first backup library did not write read as absent: `partial`
 * as a complete backup, as it always did, and `soundCount`/`projectCount` as contents not
 * known; `tags`, `pinned`, `appVersion` and `projectId` were always optional.
 * `data` is empty when the archive lies in the record's folder (`dataDir`).
 */
export const deviceBackupRecordSchema = z.object({
  id: z.string(),
  serial: z.string(),
  model: z.string(),
  createdAt: z.number(),
  type: z.string(),
  projectId: z.string().optional(),
  sizeBytes: z.number().int().min(0, { error: 'a whole number from 0' }),
  filename: z.string(),
  appVersion: z.string().optional(),
  tags: z.array(z.string()).optional(),
  pinned: z.boolean().optional(),
  /** The device could not give everything; such a backup never counts as the latest one. */
  partial: z.boolean().optional(),
  /** How many sounds and projects the device held when it was taken (its size follows them). */
  soundCount: z.number().int().min(0, { error: 'a whole number from 0' }).optional(),
  projectCount: z.number().int().min(0, { error: 'a whole number from 0' }).optional(),
  data: byteArraySchema,
  dataDir: z.string().optional(),
});

export type DeviceBackupRecord = z.output<typeof deviceBackupRecordSchema>;

const recordName = (key: IDBValidKey) => `The backup library record ${String(key)}`;

/** A stored backup, or its damage, without throwing. */
export function checkStoredBackup(
  value: unknown,
  key: IDBValidKey,
): RecordReading<DeviceBackupRecord> {
  return checkRecord(deviceBackupRecordSchema, value, recordName(key));
}

/** A stored backup; throws the `RecordDamageError` naming what in it does not fit. */
export function readStoredBackup(value: unknown, key: IDBValidKey): DeviceBackupRecord {
  return readRecord(deviceBackupRecordSchema, value, recordName(key));
}

/** The id and folder of a stored backup, for its deletion: damage elsewhere does not stop it. */
export function readBackupPlace(value: unknown, key: IDBValidKey): RecordPlace {
  return readRecordPlace(value, recordName(key));
}
