// The auto-sampler's settings and its saved session, declared as schemas: the settings type is
// inferred from its schema, and a saved session is read back through them, so one that does
// not fit is named as damage instead of being restored in part.
import * as z from 'zod';

export const noteRangeSchema = z.object({
  lowest: z.number().int(),
  highest: z.number().int(),
});

export const autoSamplerConfigSchema = z.object({
  noteRange: noteRangeSchema,
  interval: z.number(),
  sustainTime: z.number(),
  preRollTime: z.number(),
  postNoteTime: z.number(),
  audioInputDeviceId: z.string().nullable(),
  midiOutputDeviceId: z.string().nullable(),
  midiChannel: z.number().int(),
  velocity: z.number().int(),
  normalizeEnabled: z.boolean(),
  normalizeLevel: z.number(),
  trimSilenceEnabled: z.boolean(),
  trimSilenceThreshold: z.number(),
  outputSampleRate: z.number(),
  outputChannels: z.number().int(),
  inputGain: z.number(),
  monitorEnabled: z.boolean(),
});

export const sampleStatusSchema = z.enum([
  'pending',
  'recording',
  'processing',
  'complete',
  'error',
  // processed, but nothing in the take passed the threshold: no sample was kept
  'silent',
]);
export const recordingStatusSchema = z.enum(['idle', 'recording', 'complete', 'error']);

/**
 * A finished sample file as the browser's database hands it back: a byte buffer, a typed view,
 * or an object that kept its byte length but lost its prototype on the way.
 */
const wavBytesSchema = z.custom<Uint8Array | ArrayBuffer>(
  (value) =>
    value instanceof ArrayBuffer ||
    ArrayBuffer.isView(value) ||
    (!!value &&
      typeof value === 'object' &&
      Number.isInteger((value as { byteLength?: unknown }).byteLength)),
  'the bytes of a WAV file',
);

/** One note as the session keeps it: its finished WAV, never the decoded audio or recording. */
export const savedSampleSchema = z
  .object({
    midiNote: z.number().int().min(0, 'a note from 0 to 127').max(127, 'a note from 0 to 127'),
    audioBuffer: z.null(),
    blob: z.null(),
    wavData: wavBytesSchema.nullable(),
    duration: z.number().optional(),
    status: sampleStatusSchema,
    error: z.string().optional(),
  })
  .superRefine((sample, ctx) => {
    if (sample.status === 'complete' && !sample.wavData)
      ctx.addIssue({
        code: 'custom',
        path: ['wavData'],
        message: 'the WAV file of a complete sample',
      });
  });

export const autoSamplerSessionStateSchema = z.object({
  config: autoSamplerConfigSchema,
  samples: z.array(savedSampleSchema),
  recordingState: z.object({
    currentNoteIndex: z.number().int().min(0, 'an index of 0 or more'),
    isRecording: z.boolean(),
    recordingStatus: recordingStatusSchema,
  }),
  progress: z.object({
    completedSamples: z.number().int().min(0, 'a count of 0 or more'),
    totalNotes: z.number().int().min(0, 'a count of 0 or more'),
  }),
});

export type SavedAutoSamplerSession = z.infer<typeof autoSamplerSessionStateSchema>;
