// A device sound's whole settings record carried in its WAV's TNGE chunk, so that a file that
// travels without the device's record beside it (a backup whose list of contents was lost)
// still knows the sound's full name, sample format, zones and settings.
import {
  decodeUtf8Strict,
  duplicateKeyFaults,
  faultsText,
  JsonDepthError,
  MAX_JSON_DEPTH,
  NotUtf8Error,
} from '../../core';
import { readAscii } from '../bytes';
import { assignSafely, isPlainObject, parseJsonSafely, type PlainRecord } from './plainRecord';
import { DEVICE_SHORT_KEY_NAMES, type TngeMetadata } from './tngeMetadata';
import { tngeChunkBytes } from './tngeReader';
import { deviceMetadataToWavOptions, type DeviceSampleWavOptions } from './tngeWriters';

/** Keys the device computes for itself and never takes from a file. */
const COMPUTED_KEYS = new Set(['crc']);

/**
 * Writer options whose TNGE record holds the TNGE keys as usual, followed by every other key
 * of the device's record (its name, "format", channels, rate, zones...) except what the device
 * computes, and no default for a key the record lacks. Short key names already carried under
 * their long TNGE names are not repeated.
 */
export function deviceRecordWavOptions(meta?: PlainRecord | null): DeviceSampleWavOptions {
  const options = deviceMetadataToWavOptions(meta);
  if (!meta || !isPlainObject(meta)) return options;
  const extra: PlainRecord = {};
  const carried = options.tngeMetadata ?? {};
  for (const key of Object.keys(meta)) {
    if (key in carried || COMPUTED_KEYS.has(key) || DEVICE_SHORT_KEY_NAMES.has(key)) continue;
    extra[key] = meta[key];
  }
  return {
    ...options,
    tngeMetadata: assignSafely({ ...carried }, extra) as TngeMetadata,
    // The device's record as it was: no default stands in for a key it did not hold.
    fillDefaults: false,
  };
}

/** What a WAV says about its sound: `whole` when it carries the device's whole record. */
export interface DeviceRecordInFile {
  record: TngeMetadata;
  whole: boolean;
}

/**
 * The settings record in a device sound's WAV, or null when it has no readable TNGE chunk. A
 * record written by `deviceRecordWavOptions` holds the device's "format", which the TNGE keys
 * alone never include: that tells a whole record from one of TNGE keys only.
 */
export function readDeviceRecordFromWav(
  bytes: Uint8Array,
): DeviceRecordInFile | { fault: string } | null {
  if (bytes.length < 12 || readAscii(bytes, 0) !== 'RIFF') return null;
  const found = tngeChunkBytes(bytes);
  if (found === null) return null;
  // A record the file holds but that cannot be read whole is damage, never "no settings".
  if (found === 'cut') return { fault: 'its settings record is cut short' };
  let text: string;
  try {
    text = decodeUtf8Strict(found);
  } catch (error) {
    if (error instanceof NotUtf8Error) return { fault: `its settings record ${error.message}` };
    throw error;
  }
  let value: unknown;
  try {
    value = parseJsonSafely(text);
  } catch (error) {
    return {
      fault:
        error instanceof JsonDepthError
          ? `its settings record nests deeper than ${MAX_JSON_DEPTH} levels`
          : 'its settings record is cut short or is no JSON record',
    };
  }
  if (!isPlainObject(value)) return { fault: 'its settings record holds no record' };
  const twice = duplicateKeyFaults(text);
  if (twice.length > 0) return { fault: `its settings record: ${faultsText(twice)}` };
  const record = value as TngeMetadata;
  return { record, whole: typeof record.format === 'string' && record.format !== '' };
}
