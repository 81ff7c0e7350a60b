// Fuzz target for backup reading: any bytes either parse to samples in slots 1-999 and project
// ids of digits, or are refused with one of the backup texts; the quick check never throws; and
// nothing inflates past the members' declared sizes.
import { zipSync } from 'fflate';
import { buildPcm16Wav } from '../../audio';
import { BoundedZip, INFLATE_OVERSHOOT } from '../../core';
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { getBackupInfo, parseBackupArchive } from './BackupArchive';

const REFUSALS = ['The backup is damaged: ', 'This backup file ', 'This file is not a backup '];

/** The most the reader may inflate: every member's declared size and one step past it. */
function inflationBound(input: Uint8Array): number {
  try {
    const zip = BoundedZip.open(input);
    return zip.files.reduce((sum, entry) => sum + entry.size + INFLATE_OVERSHOOT, 0);
  } catch {
    return 0;
  }
}

function seedBackup(level: 0 | 6): Uint8Array {
  const text = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
  const pcm = new Int16Array(64).map((_, i) => i * 300);
  return zipSync(
    {
      '/meta.json': text({ device_name: 'EP-133', generated_at: '2026-01-01T00:00:00.000Z' }),
      '/manifest.json': text({
        deviceModel: 'EP-133',
        deviceSerial: 'S',
        type: 'full',
        sounds: [{ slot: 2, filename: '002 kick.wav', name: 'kick', size: 128, metadata: null }],
        totalSampleSize: 128,
      }),
      '/sounds/002 kick.wav': buildPcm16Wav(pcm, 46875, 1),
      '/projects/P01.tar': new Uint8Array(1024),
    },
    { level },
  );
}

export const fuzzTarget: FuzzTarget = {
  name: 'backup-archive',
  seeds: () => [seedBackup(0), seedBackup(6)],
  async check(input) {
    const blob = new Blob([input as BlobPart]);
    const bound = inflationBound(input);
    const infoStats = { inflatedBytes: 0 };
    const info = await getBackupInfo(blob, infoStats);
    if (!info.isValid && !info.error) throw new Error('an invalid backup without a reason');
    const stats = { inflatedBytes: 0 };
    try {
      const parsed = await parseBackupArchive(blob, stats);
      for (const slot of parsed.samples.keys()) {
        if (!(Number.isInteger(slot) && slot >= 1 && slot <= 999)) throw new Error(`slot ${slot}`);
      }
      for (const id of parsed.projects.keys()) {
        if (!/^\d+$/.test(id)) throw new Error(`project id ${id}`);
      }
      const total = parsed.manifest.totalSampleSize;
      if (!(total !== undefined && total >= 0)) throw new Error('negative sample total');
    } catch (error) {
      const message = error instanceof Error ? error.message : '';
      if (!REFUSALS.some((start) => message.startsWith(start))) throw error;
    }
    for (const used of [infoStats.inflatedBytes, stats.inflatedBytes]) {
      if (used > bound) throw new Error(`inflated ${used} bytes, bound ${bound}`);
    }
  },
};
