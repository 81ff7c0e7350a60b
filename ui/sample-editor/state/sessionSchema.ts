// The editor's saved session, declared as a schema: a saved session is read back through it,
// and one that does not fit is named as damage instead of being restored in part.
import * as z from 'zod';
import type { BitDepthSetting } from '../../core';
import { EDITOR_MODES, type EditorMode } from './types';

const BIT_DEPTHS = [8, 10, 12, 16, 24] as const satisfies readonly BitDepthSetting[];

export const outputSettingsSchema = z.object({
  sampleRate: z.number().positive('a rate above 0'),
  bitDepth: z.union(BIT_DEPTHS.map((d) => z.literal(d))),
  channels: z.number().int().positive('a channel count above 0'),
  normalize: z.boolean(),
  normalizeLevel: z.number(),
  pitchShiftOctaves: z.number(),
});

/** Audio saved inside a session written before audio was stored apart. */
export const serialisedAudioSchema = z
  .object({
    numberOfChannels: z.number().int().min(1, 'at least one channel'),
    sampleRate: z.number().positive('a rate above 0'),
    length: z.number().int().min(1, 'at least one frame'),
    channelData: z.array(z.instanceof(Float32Array, { message: 'a channel of samples' })),
  })
  .superRefine((audio, ctx) => {
    if (audio.channelData.length !== audio.numberOfChannels)
      ctx.addIssue({
        code: 'custom',
        path: ['channelData'],
        message: `${audio.numberOfChannels} channels`,
      });
    audio.channelData.forEach((channel, index) => {
      if (channel.length < audio.length)
        ctx.addIssue({
          code: 'custom',
          path: ['channelData', index],
          message: `a channel of ${audio.length} samples`,
        });
    });
  });

/** One sample as the session keeps it: its audio by key, never the live buffer or file. */
export const savedEditorFileSchema = z.object({
  name: z.string(),
  isLoaded: z.boolean(),
  rootNote: z.number().int(),
  note: z.string(),
  /** Seconds; the loop points are -1 without a loop. */
  inPoint: z.number(),
  outPoint: z.number(),
  loopStart: z.number(),
  loopEnd: z.number(),
  hikeyOverride: z.number().int().optional(),
  assigned: z.boolean().optional(),
  originalBitDepth: z.number().optional(),
  originalSampleRate: z.number().optional(),
  fileSampleRate: z.number().optional(),
  originalChannels: z.number().optional(),
  fileSize: z.number().optional(),
  duration: z.number().min(0, 'a duration of 0 s or more'),
  isFloat: z.boolean().optional(),
  audioKey: z.string().optional(),
  serialisedAudioBuffer: serialisedAudioSchema.optional(),
  file: z.null(),
  audioBuffer: z.null(),
});

export const editorSessionStateSchema = z.object({
  mode: z.enum(EDITOR_MODES as [EditorMode, ...EditorMode[]]),
  files: z.array(savedEditorFileSchema),
  zones: z.array(z.object({ rootNote: z.number().int(), assigned: z.boolean().optional() })),
  settings: z.object({ presetName: z.string(), outputSettings: outputSettingsSchema }),
});

export type EditorSessionState = z.infer<typeof editorSessionStateSchema>;
