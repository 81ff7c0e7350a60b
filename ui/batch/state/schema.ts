// The batch's settings and its saved session, each declared once as a schema: the types the
// tool works with are inferred from them, and a saved batch is read back through them.
import * as z from 'zod';
import { FADE_CURVE_LABELS, type FadeCurve } from '../../audio';

const FADE_CURVES = Object.keys(FADE_CURVE_LABELS) as [FadeCurve, ...FadeCurve[]];

export const batchSampleModeSchema = z.enum(['oneshot', 'loop', 'key']);
export const batchBitDepthSchema = z.union([
  z.literal(8),
  z.literal(10),
  z.literal(12),
  z.literal(16),
  z.literal(24),
]);

export const batchSettingsSchema = z.object({
  sampleMode: batchSampleModeSchema,
  amplitude: z.number(),
  pan: z.number(),
  rootNote: z.union([z.literal('auto'), z.number()]),
  envelopeAttack: z.number(),
  envelopeRelease: z.number(),
  pitchOffset: z.number(),
  legato: z.boolean(),
  loopMode: z.enum(['full', 'from_file']),
  bpmSync: z.boolean(),
  targetBpm: z.number(),
  octaveUp: z.boolean(),
  sampleRate: z.number(),
  bitDepth: batchBitDepthSchema,
  channels: z.enum(['mono', 'stereo']),
  monoMode: z.enum(['sum', 'left', 'right']),
  normalize: z.boolean(),
  normalizeMode: z.enum(['peak', 'rms']),
  normalizeLevel: z.number(),
  trimSilence: z.boolean(),
  silenceThreshold: z.number(),
  removeDcOffset: z.boolean(),
  fadeIn: z.boolean(),
  fadeInDuration: z.number(),
  fadeInCurve: z.enum(FADE_CURVES),
  fadeOut: z.boolean(),
  fadeOutDuration: z.number(),
  fadeOutCurve: z.enum(FADE_CURVES),
  reverseAudio: z.boolean(),
  pitchShift: z.number(),
  outputPrefix: z.string(),
  outputSuffix: z.string(),
  presetName: z.string(),
});

/** The settings that mirror a device slot's own sound settings, in write-back order. */
export const BATCH_SLOT_SETTING_KEYS = [
  'sampleMode',
  'legato',
  'rootNote',
  'envelopeAttack',
  'envelopeRelease',
  'bpmSync',
  'targetBpm',
] as const;

export const batchDeviceOriginSchema = z.object({
  slot: z.number().int(),
  nodeId: z.number().int(),
  deviceSerial: z.string().optional(),
  slotSettings: z.record(z.string(), z.unknown()).nullable().optional(),
  slotLooped: z.boolean().optional(),
  /** The sound as the device described it when it was read: the write-back states it. */
  record: z.object({ crc: z.number().nullable(), size: z.number().nullable() }).optional(),
});

export const longSampleModeSchema = z.enum(['ask', 'auto_split', 'pitch_up', 'trim', 'skip']);
export const longSampleDecisionSchema = longSampleModeSchema.exclude(['ask']);

export const longSampleHandlingSchema = z.object({
  mode: longSampleModeSchema,
  rememberChoice: z.boolean(),
});

export const batchOutputModeSchema = z.object({
  type: z.enum(['export_zip', 'upload_device', 'write_back_device']),
  writeBackPlacement: z.enum(['overwrite', 'free_slots']).optional(),
});

const fileSchema = z.custom<File>(
  (value) => typeof File !== 'undefined' && value instanceof File,
  'a file',
);
const seconds = z.number().min(0, 'a time of 0 s or more');

/** One queued file as the session keeps it: what was read of it and what the user set. */
export const savedBatchItemSchema = z.object({
  id: z.string().min(1, 'an item id'),
  file: fileSchema,
  filename: z.string(),
  duration: seconds,
  sampleRate: z.number().positive('a rate above 0'),
  channels: z.number().int().positive('a channel count above 0'),
  bitDepth: z.number().nullable(),
  useGlobalSettings: z.boolean(),
  customSettings: batchSettingsSchema.optional(),
  deviceOrigin: batchDeviceOriginSchema.optional(),
  editedSlotSettings: z.array(z.enum(BATCH_SLOT_SETTING_KEYS)).optional(),
  startMarker: seconds.optional(),
  endMarker: seconds.optional(),
  loopStart: seconds.optional(),
  loopEnd: seconds.optional(),
  rootNote: z.number().int().optional(),
  longSampleDecision: longSampleDecisionSchema.optional(),
  status: z.literal('ready'),
});

/** A chosen file not read yet when the session was saved: read again when it comes back. */
export const batchIntakeFileSchema = z.object({
  file: fileSchema,
  deviceOrigin: batchDeviceOriginSchema.optional(),
});

export const batchSessionStateSchema = z.object({
  queue: z.array(savedBatchItemSchema),
  /** Files chosen and still being read when the session was saved (absent before there was such a list). */
  intake: z.array(batchIntakeFileSchema).optional(),
  globalSettings: batchSettingsSchema,
  longSampleHandling: longSampleHandlingSchema,
  outputMode: batchOutputModeSchema,
  progress: z.object({
    completedCount: z.number().int().min(0, 'a count of 0 or more'),
    errorCount: z.number().int().min(0, 'a count of 0 or more'),
  }),
});
