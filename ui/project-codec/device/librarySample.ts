// A sound of a project as the library keeps it and the pulls and imports make it, as its schema:
// a device WAV, the device's record, and the checksum recorded on the device it was checked
// against. The type is inferred from it.
import * as z from 'zod';
import { byteArraySchema } from '../../core';
import { crc32Schema, deviceRecordSchema, slotSchema } from '../backup/backupSchemas';

export const librarySampleSchema = z.object({
  /** The sound slot the pads reference: one of the device's slots. */
  soundId: slotSchema,
  /** The sample as a device WAV; empty in the database once the record's bytes are spilled. */
  wavData: byteArraySchema,
  name: z.string().optional(),
  metadata: deviceRecordSchema.optional(),
  /**
   * The checksum recorded on the device (its "crc" of the PCM) these bytes were checked against
   * when they came into the library; absent when nothing checked them (a record stored before
   * the library kept it reads so too).
   */
  checkedChecksum: crc32Schema.optional(),
});

export type LibrarySample = z.output<typeof librarySampleSchema>;
