// The one checked read of a device sound, over a scripted sound: which records and bytes it asks
// for, when a kept copy serves, and what it answers or throws.
import { describe, expect, it } from 'vitest';
import { crc32 } from '../../core';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import { readVerifiedSound, SoundChecksumError, type DeviceSound } from './verifiedSoundRead';

const GOOD = Uint8Array.from([1, 2, 3, 4]);
const BAD = Uint8Array.from([1, 2, 3, 5]);
const NEWER = Uint8Array.from([9, 9, 9, 9]);

/** A sound that answers its records and downloads in turn, counting both. */
function scripted(records: Array<SampleMetadata | null>, downloads: Uint8Array[]) {
  const asked = { records: 0, downloads: 0 };
  const sound: DeviceSound = {
    readMetadata: async () => records[Math.min(asked.records++, records.length - 1)],
    download: async () => downloads[Math.min(asked.downloads++, downloads.length - 1)],
  };
  return { sound, asked };
}

const record = (bytes: Uint8Array, name = 'Kick') => ({ name, crc: crc32(bytes) });

describe('reading a sound against the checksum the device reports', () => {
  it.each<[string, Array<SampleMetadata | null>, Uint8Array[], SampleMetadata | undefined, object]>(
    [
      // name, records the device gives, downloads it gives, record already known, outcome
      ['a known record is not asked again', [], [GOOD], record(GOOD), { records: 0, downloads: 1 }],
      [
        'a known record without a checksum is asked',
        [record(GOOD)],
        [GOOD],
        { name: 'Kick' },
        { records: 1, downloads: 1 },
      ],
      [
        'a damaged download is read again, record first',
        [record(GOOD)],
        [BAD, GOOD],
        record(GOOD),
        { records: 1, downloads: 2 },
      ],
      // the sound was replaced between the listing and the read: the fresh record fits the bytes
      [
        'a stale known record gives way to the fresh one',
        [record(NEWER)],
        [NEWER],
        record(GOOD),
        { records: 1, downloads: 2 },
      ],
      [
        'a sound without a checksum is taken unchecked',
        [null],
        [BAD],
        undefined,
        { records: 1, downloads: 1 },
      ],
    ],
  )('%s', async (_name, records, downloads, known, asked) => {
    const script = scripted(records, downloads);
    const read = await readVerifiedSound(script.sound, { slot: 7, known });
    expect(script.asked).toEqual(asked);
    expect(read.data).toEqual(downloads[downloads.length - 1]);
    expect(read.fromKept).toBe(false);
    expect(read.crc).toBe(records.at(-1) === null ? null : crc32(read.data));
  });

  it('takes a kept copy only when it matches the checksum', async () => {
    const matching = scripted([record(GOOD)], [GOOD]);
    const kept = await readVerifiedSound(matching.sound, { slot: 7, kept: async () => GOOD });
    expect([kept.fromKept, matching.asked.downloads]).toEqual([true, 0]);

    const stale = scripted([record(GOOD)], [GOOD]);
    const read = await readVerifiedSound(stale.sound, { slot: 7, kept: async () => BAD });
    expect([read.fromKept, Array.from(read.data), stale.asked.downloads]).toEqual([
      false,
      Array.from(GOOD),
      1,
    ]);

    // nothing to compare a kept copy with: the device is read
    const unchecked = scripted([null], [BAD]);
    const taken = await readVerifiedSound(unchecked.sound, { slot: 7, kept: async () => GOOD });
    expect([taken.fromKept, Array.from(taken.data)]).toEqual([false, Array.from(BAD)]);
  });

  it('names a sound that never matches, after three reads, with what was left undone', async () => {
    const script = scripted([record(GOOD, 'Snare')], [BAD]);
    const steps: string[] = [];
    const failure = readVerifiedSound(script.sound, {
      slot: 12,
      outcome: 'Nothing was saved.',
      onStep: (s) => void steps.push(`${s.source} ${s.attempt} ${s.label}`),
    });
    await expect(failure).rejects.toThrow(SoundChecksumError);
    await expect(failure).rejects.toThrow(
      'Could not read the sound in slot 12 ("Snare") whole: 3 reads did not match the checksum the device reports for it. Nothing was saved. Check the cable and try again.',
    );
    expect(script.asked).toEqual({ records: 3, downloads: 3 });
    expect(steps).toEqual(['download 1 Snare', 'download 2 Snare', 'download 3 Snare']);
  });

  it('sends nothing more once the caller stops it', async () => {
    const script = scripted([record(GOOD)], [BAD]);
    let requests = 0;
    const stopped = readVerifiedSound(script.sound, {
      slot: 3,
      beforeRequest: () => {
        if (++requests > 2) throw new Error('Cancelled');
      },
    });
    await expect(stopped).rejects.toThrow('Cancelled');
    // the first record and download, then the stop before the second record
    expect(script.asked).toEqual({ records: 1, downloads: 1 });
  });
});
