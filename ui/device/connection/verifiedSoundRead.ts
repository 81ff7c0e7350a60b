// Reading one device sound whose bytes must be the ones the device's checksum describes: a copy
// kept on this computer only when it matches, else a download that must match too, read again
// (settings record first) a few times before the sound is given up by name.
import { matchesDeviceChecksum, sessionLog } from '../../core';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { DownloadResult, ProgressCallback } from './ConnectedDevice';

/** How many times a sound (its settings record, then its bytes) is read before it is given up. */
export const SOUND_READ_ATTEMPTS = 3;

/** A sound whose bytes never matched the checksum the device reported for it. */
export class SoundChecksumError extends Error {
  constructor(
    readonly slot: number,
    readonly label: string,
    /** What the failed read left undone, said before what to do ("Nothing was saved."). */
    outcome = '',
  ) {
    super(
      `Could not read the sound in slot ${slot} ("${label}") whole: ${SOUND_READ_ATTEMPTS} reads did not match the checksum the device reports for it.${outcome ? ` ${outcome}` : ''} Check the cable and try again.`,
    );
    this.name = 'SoundChecksumError';
  }
}

/** One sound on the device: its current settings record and its bytes. */
export interface DeviceSound {
  readMetadata(): Promise<SampleMetadata | null | undefined>;
  download(): Promise<Uint8Array>;
}

/** What a file operation needs to read sounds through `deviceSound`. */
export interface SoundReadConnection {
  getFileMetadata(nodeId: number): Promise<SampleMetadata | null | undefined>;
  downloadFile(nodeId: number, onProgress?: ProgressCallback): Promise<DownloadResult>;
}

/** The sound `nodeId` of a connection; `onProgress` follows each download's pages. */
export function deviceSound(
  connection: SoundReadConnection,
  nodeId: number,
  onProgress?: ProgressCallback,
): DeviceSound {
  return {
    readMetadata: () => connection.getFileMetadata(nodeId),
    download: async () => (await connection.downloadFile(nodeId, onProgress)).data,
  };
}

export interface SoundReadStep {
  /** "kept": the kept copy serves; "download": the bytes are read from the device. */
  source: 'kept' | 'download';
  /** 1 for the first read, 2 and up for reads after a mismatch. */
  attempt: number;
  label: string;
}

export interface SoundReadOptions {
  slot: number;
  /**
   * The record already read from the device for this sound. The first read is checked against
   * its "crc" without asking the device again; a read after a mismatch always asks again (the
   * sound may have been replaced since).
   */
  known?: SampleMetadata | null;
  /** How the sound is named in texts (default: its record's name, else "Slot <n>"). */
  label?: (metadata: SampleMetadata | null) => string;
  /** A copy kept on this computer; it serves only when it matches the device's checksum. */
  kept?: () => Promise<Uint8Array | null | undefined>;
  /** Called before each device request: a cancelled read throws there and sends nothing more. */
  beforeRequest?: () => void;
  onStep?: (step: SoundReadStep) => void;
  /** Said in the error of a sound given up, before what to do. */
  outcome?: string;
  /** The session-log tag of the mismatch lines. */
  logTag?: string;
}

export interface VerifiedSound {
  data: Uint8Array;
  /** The record the bytes were checked against (the device's latest read); none if it gave none. */
  metadata: SampleMetadata | null;
  /** The checksum the bytes match; none when the device reported none (nothing to check). */
  crc: number | null;
  /** The bytes are the kept copy: nothing was downloaded. */
  fromKept: boolean;
}

const crcOf = (metadata: SampleMetadata | null | undefined): number | null =>
  typeof metadata?.crc === 'number' ? metadata.crc : null;

const defaultLabel = (slot: number) => (metadata: SampleMetadata | null) =>
  (typeof metadata?.name === 'string' && metadata.name) || `Slot ${slot}`;

/**
 * Reads a sound whole: each attempt takes the device's record (the known one first, when it
 * has a checksum), then the kept copy if it matches that checksum, else a download that must
 * match it. A download that does not match is read again, record included, up to
 * `SOUND_READ_ATTEMPTS` times; then `SoundChecksumError` names the sound. A sound whose record
 * has no "crc" cannot be checked: its download is taken as it is and no kept copy serves.
 */
export async function readVerifiedSound(
  sound: DeviceSound,
  options: SoundReadOptions,
): Promise<VerifiedSound> {
  const { slot } = options;
  const labelOf = options.label ?? defaultLabel(slot);
  let label = labelOf(options.known ?? null);
  for (let attempt = 1; attempt <= SOUND_READ_ATTEMPTS; attempt++) {
    let metadata: SampleMetadata | null;
    if (attempt === 1 && crcOf(options.known) !== null) metadata = options.known ?? null;
    else {
      options.beforeRequest?.();
      metadata = (await sound.readMetadata()) ?? null;
    }
    label = labelOf(metadata);
    const crc = crcOf(metadata);
    if (crc !== null && options.kept) {
      const copy = await options.kept();
      if (copy && matchesDeviceChecksum(copy, crc)) {
        options.onStep?.({ source: 'kept', attempt, label });
        return { data: copy, metadata, crc, fromKept: true };
      }
    }
    options.onStep?.({ source: 'download', attempt, label });
    options.beforeRequest?.();
    const data = await sound.download();
    if (crc === null || matchesDeviceChecksum(data, crc))
      return { data, metadata, crc, fromKept: false };
    sessionLog(
      'warn',
      `[${options.logTag ?? 'DeviceRead'}] Slot ${slot}: read ${attempt} of ${SOUND_READ_ATTEMPTS} does not match the device's checksum`,
    );
  }
  throw new SoundChecksumError(slot, label, options.outcome);
}
