// The file manager's intake: a finished sample (from the sample editor) or a batch (from the
// batch processor) held until the user puts it into slots or dismisses it. Offered by the file
// manager as a hook over its holder; taken by the sample editor and the batch processor, which
// then open "/file-manager".
import type { DeviceSoundRecord } from './deviceSoundRecord';
import { defineHandoff } from './handoff';

export type SampleFormat = 's16' | 's24';

/** A sample waiting for the File Manager to put it into a slot. */
export interface PendingUpload {
  wavData: Uint8Array;
  sampleName: string;
  channels: number;
  sampleRate: number;
  format: SampleFormat;
  bitDepth: 16 | 24;
  /** Set when the document was opened from a device slot. */
  originSlot?: number;
  originNodeId?: number;
  /** Serial of that device, so the slot is only written back on the device it came from. */
  originSerial?: string;
  /** The origin slot's sound as the device described it when the document was opened. */
  originRecord?: DeviceSoundRecord;
}

/** One sample of a batch; write-back batches carry where each came from. */
export interface PendingBatchSample {
  wavData: Uint8Array;
  sampleName: string;
  channels: number;
  sampleRate: number;
  format: string;
  bitDepth: number;
  originSlot?: number;
  originNodeId?: number;
  originDeviceSerial?: string;
  /** The origin slot's sound as the device described it when it was read. */
  originRecord?: DeviceSoundRecord;
}

/**
 * A processed sample going back to the device: where it came from, the slot's own settings as
 * they were captured then (absent when they could not be read), and the device keys the user
 * changed in the batch processor.
 */
export interface WriteBackSample extends PendingBatchSample {
  slotSettings?: Record<string, unknown> | null;
  slotLooped?: boolean;
  slotSettingEdits?: Record<string, unknown>;
}

export interface PendingBatchUpload {
  samples: WriteBackSample[];
  presetName: string;
  writeBack?: { placement: 'overwrite' | 'free_slots' };
}

export interface FileManagerIntake {
  setPendingUpload(upload: PendingUpload): void;
  setPendingBatchUpload(batch: PendingBatchUpload): void;
}

export type UseFileManagerIntake = () => FileManagerIntake;

export const fileManagerIntake = defineHandoff<UseFileManagerIntake>('file manager intake');
