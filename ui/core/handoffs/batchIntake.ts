// The batch processor's intake: WAV files with where each came from on the device (same
// order), so results can be written back over their slots. Offered by the batch processor;
// taken by the file manager's "Batch Process" and the stem splitter's "Send to Batch", which
// then open "/batch-processor".
import type { DeviceSoundRecord } from './deviceSoundRecord';
import { defineHandoff } from './handoff';

/** Where a sample sent to the batch processor came from on the device. */
export interface BatchFileOrigin {
  slot: number;
  nodeId: number;
  deviceSerial: string;
  channels: number;
  sampleRate: number;
  /** The device format of the original sound ("s16", "s24", ...). */
  format: string;
  /** The slot's own sound settings, or null when they could not be read. */
  slotSettings: Record<string, unknown> | null;
  slotLooped: boolean;
  /** The sound as the device described it when it was read: a write-back states it. */
  record?: DeviceSoundRecord;
}

export type BatchIntake = (files: File[], origins: BatchFileOrigin[]) => void;

export const batchIntake = defineHandoff<BatchIntake>('batch processor intake');
