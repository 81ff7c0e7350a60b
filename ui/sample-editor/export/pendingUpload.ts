// The finished sample handed from the editor to the File Manager (the intake's message, declared
// in core's hand-offs), and the rendered export it is built from.
import type { PendingUpload, SampleFormat } from '../../core';
import type { DeviceOrigin } from '../state/types';

export type { PendingUpload };

/** What the export renderer gives: the TNGE WAV and the facts of what was written. */
export interface GeneratedSample {
  wavData: Uint8Array;
  sampleName: string;
  metadata: {
    channels: number;
    /** The rate written to the file (doubled with "2x Speed"). */
    sampleRate: number;
    format: SampleFormat;
    bitDepth: 16 | 24;
  };
}

export function buildPendingUpload(
  generated: GeneratedSample,
  origin: DeviceOrigin | null | undefined,
): PendingUpload {
  const upload: PendingUpload = {
    wavData: generated.wavData,
    sampleName: generated.sampleName,
    channels: generated.metadata.channels,
    sampleRate: generated.metadata.sampleRate,
    format: generated.metadata.format,
    bitDepth: generated.metadata.bitDepth,
  };
  if (origin) {
    upload.originSlot = origin.slot;
    upload.originNodeId = origin.nodeId;
    if (origin.serial) upload.originSerial = origin.serial;
  }
  return upload;
}

/**
 * Whether "Upload to Slot N" may be offered: only for a sample from a device slot, and only
 * while that same device is connected (a slot number means nothing on another device, and
 * overwriting the wrong device's slot loses a sample). An origin without a serial cannot be
 * matched, so it falls back to the ordinary upload.
 */
export function canWriteBackToOrigin(
  origin: Pick<DeviceOrigin, 'slot' | 'serial'> | null | undefined,
  connectedSerial: string | null | undefined,
): boolean {
  if (!origin || !connectedSerial || !origin.serial) return false;
  return origin.serial === connectedSerial;
}

/** The format name the device and the File Manager use for a written bit depth. */
export function sampleFormatFor(bitDepth: number): SampleFormat {
  return bitDepth === 24 ? 's24' : 's16';
}
