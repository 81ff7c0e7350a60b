// The two records a backup archive carries ("meta.json", "manifest.json") as their schemas,
// declared once; their types are inferred from them. A value that does not fit is damage,
// named by `ui/core`'s records module in the same words for every reader.
import * as z from 'zod';
import { MAX_SAMPLE_SLOT, MIN_SAMPLE_SLOT, projectNumbersOf } from '../../device';

const CRC32_WORDS = 'a CRC-32 (a whole number from 0 to 4294967295)';
const SLOT_WORDS = `a slot number from ${MIN_SAMPLE_SLOT} to ${MAX_SAMPLE_SLOT}`;
const COUNT_WORDS = 'a byte count (a whole number from 0)';
const PROJECTS = projectNumbersOf(null);
const two = (n: number) => String(n).padStart(2, '0');
const PROJECT_WORDS = `a project number from "${two(PROJECTS.first)}" to "${two(PROJECTS.last)}"`;

/** The CRC-32 a device or a backup recorded: a whole number from 0 to 2^32-1. */
export const crc32Schema = z
  .number({ error: CRC32_WORDS })
  .int({ error: CRC32_WORDS })
  .min(0, { error: CRC32_WORDS })
  .max(0xffffffff, { error: CRC32_WORDS });

export const slotSchema = z
  .number({ error: SLOT_WORDS })
  .int({ error: SLOT_WORDS })
  .min(MIN_SAMPLE_SLOT, { error: SLOT_WORDS })
  .max(MAX_SAMPLE_SLOT, { error: SLOT_WORDS });

const byteCount = z
  .number({ error: COUNT_WORDS })
  .int({ error: COUNT_WORDS })
  .min(0, { error: COUNT_WORDS });

export const projectIdSchema = z
  .string({ error: PROJECT_WORDS })
  .regex(/^\d{1,3}$/, { error: PROJECT_WORDS })
  .refine((id) => Number(id) >= PROJECTS.first && Number(id) <= PROJECTS.last, {
    error: PROJECT_WORDS,
  });

const text = z.string().optional();
const number = z.number().optional();

/**
 * The device's record of one sound (its "metadata"): the keys this program reads are typed,
 * every other key the device reported is kept as it is.
 */
export const deviceRecordSchema = z.looseObject(
  {
    name: text,
    format: text,
    channels: number,
    samplerate: number,
    crc: crc32Schema.optional(),
    type: text,
    'sound.playmode': text,
    'sound.rootnote': number,
    'sound.pitch': number,
    'sound.pan': number,
    'sound.amplitude': number,
    'sound.loopstart': number,
    'sound.loopend': number,
    'sound.bpm': number,
    'sound.bars': number,
    'envelope.attack': number,
    'envelope.release': number,
    'time.mode': text,
    'sample.mode': text,
    regions: z.array(z.looseObject({ 'sample.end': number })).optional(),
  },
  { error: "the device's record of the sound (an object) or null" },
);

export const backupSoundEntrySchema = z.looseObject({
  slot: slotSchema,
  filename: text,
  name: text,
  /** Byte count of the raw PCM, not of the WAV. */
  size: byteCount.optional(),
  metadata: deviceRecordSchema.nullable().optional(),
});

const slotList = z.array(slotSchema);

export const backupGapsSchema = z.object({
  /** Sound slots whose bytes could not be read (not in the archive). */
  missingSounds: slotList,
  /** Sound slots in the archive whose settings record could not be read. */
  soundsWithoutSettings: slotList,
  /** Project ids that could not be read (not in the archive). */
  missingProjects: z.array(projectIdSchema),
});

/**
 * What the writer holds that was never checked against a checksum recorded on the device:
 * those sounds carry no "crc" and those projects no entry in `projectChecksums`. Every writer
 * of this program writes it (empty lists when everything was checked); a manifest without it
 * is an older one, whose sounds without a "crc" and projects without checksums read as not
 * checked.
 */
export const uncheckedSchema = z.object({
  sounds: slotList,
  projects: z.array(projectIdSchema),
});

const manifestShape = z.looseObject({
  version: text,
  deviceModel: z.string().default('Unknown'),
  deviceSerial: z.string().default('Unknown'),
  timestamp: text,
  type: z.enum(['full', 'project']).default('full'),
  projectId: projectIdSchema.optional(),
  sounds: z.array(backupSoundEntrySchema).default([]),
  appVersion: text,
  totalSampleSize: byteCount.optional(),
  /** The project ids the archive holds, so a reader can tell when one of them is missing. */
  projects: z.array(projectIdSchema).optional(),
  /** CRC-32 of each project archive as read from the device, by project id. */
  projectChecksums: z.record(z.string(), crc32Schema).optional(),
  /** Set when the device could not give everything: the backup is partial. */
  partial: backupGapsSchema.optional(),
  unchecked: uncheckedSchema.optional(),
});

type ManifestShape = z.output<typeof manifestShape>;

/**
 * What the fields say together: each slot and project listed once, and in a manifest that
 * lists what was not checked, every other sound with the device's checksum and none of those
 * with one (a checksum that went missing would otherwise turn the check off unseen).
 */
function manifestRules(manifest: ManifestShape, ctx: z.RefinementCtx): void {
  const seen = new Set<number>();
  manifest.sounds.forEach((entry, index) => {
    if (seen.has(entry.slot))
      ctx.addIssue({
        code: 'custom',
        path: ['sounds', index, 'slot'],
        message: 'a slot listed once',
      });
    seen.add(entry.slot);
  });
  // "1" and "01" name one project
  const projects = new Set<number>();
  (manifest.projects ?? []).forEach((id, index) => {
    if (projects.has(Number(id)))
      ctx.addIssue({ code: 'custom', path: ['projects', index], message: 'a project listed once' });
    projects.add(Number(id));
  });
  const checksummed = new Set<number>();
  for (const id of Object.keys(manifest.projectChecksums ?? {})) {
    const number = /^\d{1,3}$/.test(id) ? Number(id) : NaN;
    const fault = !(number >= PROJECTS.first && number <= PROJECTS.last)
      ? PROJECT_WORDS
      : checksummed.has(number)
        ? 'a project whose checksum is listed once'
        : manifest.projects && !projects.has(number)
          ? 'the checksum of a project the backup lists'
          : null;
    checksummed.add(number);
    if (fault) ctx.addIssue({ code: 'custom', path: ['projectChecksums', id], message: fault });
  }
  const unchecked = manifest.unchecked;
  if (!unchecked) return;
  const notChecked = new Set(unchecked.sounds);
  manifest.sounds.forEach((entry, index) => {
    const record = entry.metadata;
    const hasCrc = !!record && record.crc !== undefined;
    if (notChecked.has(entry.slot)) {
      if (hasCrc)
        ctx.addIssue({
          code: 'custom',
          path: ['sounds', index, 'metadata', 'crc'],
          message: 'no checksum, as the sound is listed as not checked',
        });
    } else if (!record) {
      ctx.addIssue({
        code: 'custom',
        path: ['sounds', index, 'metadata'],
        message: "the device's record of the sound with its checksum",
      });
    } else if (!hasCrc) {
      ctx.addIssue({
        code: 'custom',
        path: ['sounds', index, 'metadata', 'crc'],
        message: "the device's checksum of the sound (a CRC-32)",
      });
    }
  });
  for (const id of unchecked.projects)
    if (manifest.projectChecksums && Object.hasOwn(manifest.projectChecksums, id))
      ctx.addIssue({
        code: 'custom',
        path: ['projectChecksums', id],
        message: 'no checksum, as the project is listed as not checked',
      });
}

export const backupManifestSchema = manifestShape.superRefine(manifestRules);

export const backupMetaSchema = z.looseObject({
  info: text,
  pak_version: number,
  pak_type: text,
  pak_release: text,
  device_name: text,
  device_sku: text,
  device_version: text,
  generated_at: text,
  author: text,
});

export type BackupSoundEntry = z.output<typeof backupSoundEntrySchema>;
export type BackupGaps = z.output<typeof backupGapsSchema>;
export type UncheckedMembers = z.output<typeof uncheckedSchema>;
export type BackupManifest = z.output<typeof backupManifestSchema>;
export type BackupMeta = z.output<typeof backupMetaSchema>;
