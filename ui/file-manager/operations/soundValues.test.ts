// What each of the three models takes, checked by the page's jobs before their first write,
// against the emulated device of that model: a drop, a handed-over sample and batch, and a
// write-back. A sound with a value the device would refuse refuses the job whole, naming the
// file and the value, and nothing reaches the device; what loses nothing is mended and said.
import { afterEach, describe, expect, it } from 'vitest';
import { buildDeviceSampleWav, buildPcmWav } from '../../audio';
import { closeRecycleBin, deleteSampleCacheDatabase, type DeviceModelId } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { writesOf } from '../../testing/device-emulator';
import { opsOf } from '../testing/emulatorOps';
import { pageWorkOver, until } from '../testing/pageWork';

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

const MODELS: DeviceModelId[] = ['EP-133', 'EP-1320', 'EP-40'];
const taker = (model: DeviceModelId) => `an ${model}`;

/** A 16-bit mono WAV of `seconds` at `rate` carrying `record` (none: a plain WAV). */
function wavBytes(record: Record<string, unknown> | null, seconds = 0.05, rate = 46875) {
  const pcm = new Uint8Array(Math.round(seconds * rate) * 2).fill(3);
  return record
    ? buildDeviceSampleWav(pcm, { tngeMetadata: record, fillDefaults: false, sampleRate: rate })
    : buildPcmWav(pcm, rate, 1, 16, false);
}
const fileOf = (name: string, bytes: Uint8Array) => new File([bytes as BlobPart], name);

/** Slots every model lets a user write. */
const SLOTS = [901, 902];

async function page(model: DeviceModelId) {
  const serial = `VALUES-${model}-${Math.random()}`;
  const session = await connectedSession({ model, serial, sounds: [] });
  const page = pageWorkOver(opsOf(session));
  await page.fm.connected(serial, model);
  await until(() => page.fm.getState().soundsFolderId !== null, 'the listing');
  return { ...page, session, serial, writes: () => writesOf(session.emulator.requests).length };
}

/**
 * A sound the device would refuse on some models: what a file of it holds, and for each model
 * the clauses that name it (null where the model takes it).
 */
const REFUSALS: Array<[string, Uint8Array, (model: DeviceModelId) => string | string[] | null]> = [
  [
    'a play mode only the EP-40 plays',
    wavBytes({ 'sound.playmode': 'legato' }),
    (m) =>
      m === 'EP-40'
        ? null
        : `play mode "legato" is not one ${taker(m)} takes (it takes "oneshot" or "key")`,
  ],
  [
    'multisample zones',
    wavBytes({ 'sample.mode': 'multi', regions: [{ 'sample.start': 0, 'sample.end': 100 }] }),
    (m) =>
      m === 'EP-133'
        ? [
            `sample mode "multi" is not one ${taker(m)} takes (it takes "single")`,
            `multisample zones, which ${taker(m)} does not play`,
          ]
        : null,
  ],
  [
    'a rate no device plays',
    wavBytes(null, 0.05, 4000),
    (m) => `sample rate 4000 is not one ${taker(m)} takes (a whole number from 8000 to 192000)`,
  ],
  [
    'a pitch past any device',
    wavBytes({ 'sound.pitch': 99999 }),
    (m) => `pitch 99999 is not one ${taker(m)} takes (a number from -48 to 48)`,
  ],
  [
    '21 s, past the EP-1320',
    wavBytes(null, 21, 8000),
    (m) => (m === 'EP-1320' ? `21.0 s is longer than ${taker(m)} takes (at most 20 s)` : null),
  ],
  [
    '41 s, past every model',
    wavBytes(null, 41, 8000),
    (m) => `41.0 s is longer than ${taker(m)} takes (at most ${m === 'EP-1320' ? 20 : 40} s)`,
  ],
];

const CASES = REFUSALS.flatMap(([what, bytes, clauses]) =>
  MODELS.map((model) => {
    const found = clauses(model);
    // each clause after the name of the sound it is about
    const named =
      found === null
        ? null
        : (label: string) =>
            [found]
              .flat()
              .map((clause) => `${label}: ${clause}`)
              .join('; ');
    return [what, model, bytes, named] as const;
  }),
);

describe('a drop checked against the connected model before its first file is sent', () => {
  it.each(CASES)('%s on an %s', async (_what, model, bytes, clause) => {
    const { fm, work, session, writes } = await page(model);
    const before = writes();
    work.enqueue([
      { file: fileOf('fine.wav', wavBytes(null)), targetSlot: SLOTS[0] },
      { file: fileOf('odd.wav', bytes), targetSlot: SLOTS[1] },
    ]);
    await until(() => !work.getState().upload && !fm.getState().isSyncing, 'the upload queue');
    if (clause === null) {
      expect(fm.getState().error).toBeNull();
      expect(SLOTS.map((slot) => !!session.emulator.fs.sound(slot))).toEqual([true, true]);
      return;
    }
    // said at the drop, where the files were dropped
    expect(work.getState().leftOut).toEqual({
      slot: SLOTS[0],
      files: [],
      refused: `Nothing was written to the device: ${clause('"odd.wav"')}. Save those files again in a form the device takes, then drop them again.`,
    });
    expect(fm.getState().error).toBeNull();
    expect(writes()).toBe(before);
    expect(SLOTS.map((slot) => !!session.emulator.fs.sound(slot))).toEqual([false, false]);
    // the rows the drop put in place are gone again
    expect(SLOTS.map((slot) => fm.rowOf(slot))).toEqual([undefined, undefined]);
  });

  it.each(MODELS)('mends on an %s what loses nothing, sends it, and says so', async (model) => {
    const { fm, work, session, notices } = await page(model);
    work.enqueue([
      { file: fileOf('001 A very long sample name.wav', wavBytes(null)), targetSlot: 901 },
      { file: fileOf('Bell\u0007Tone.wav', wavBytes(null)), targetSlot: 902 },
      {
        file: fileOf('keys.wav', wavBytes({ 'sound.pitch': 3, 'sound.evil': 'x'.repeat(300) })),
        targetSlot: 903,
      },
    ]);
    await until(() => !work.getState().upload && !fm.getState().isSyncing, 'the upload queue');
    expect(fm.getState().error).toBeNull();
    const stored = [901, 902, 903].map((slot) => session.emulator.fs.sound(slot)?.metadata);
    expect(stored.map((m) => m?.name)).toEqual(['A very long samp', 'BellTone', 'keys']);
    expect(stored[2]?.['sound.pitch']).toBe(3);
    expect(stored[2]).not.toHaveProperty('sound.evil');
    const said = notices.find((n) => n.title === 'Mended For The Device')?.message;
    expect(said).toContain(
      '"001 A very long sample name.wav": name cut to 16 characters ("A very long samp")',
    );
    expect(said).toContain('"Bell\u0007Tone.wav": control characters taken out of the name');
    expect(said).toContain(`"keys.wav": key "sound.evil" left out (the ${model} does not keep it)`);
  });

  it('refuses a later drop whole while the first one is sent, and says what went before', async () => {
    const { fm, work, session, writes } = await page('EP-133');
    work.enqueue([{ file: fileOf('first.wav', wavBytes(null)), targetSlot: 901 }]);
    work.enqueue([
      { file: fileOf('second.wav', wavBytes(null)), targetSlot: 902 },
      { file: fileOf('legato.wav', wavBytes({ 'sound.playmode': 'legato' })), targetSlot: 903 },
    ]);
    await until(() => !work.getState().upload && !fm.getState().isSyncing, 'the upload queue');
    expect([901, 902, 903].map((slot) => !!session.emulator.fs.sound(slot))).toEqual([
      true,
      false,
      false,
    ]);
    expect(work.getState().leftOut?.refused).toBe(
      'The 2 files dropped last were not sent: "legato.wav": play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key"). 1 file was uploaded before them. Save those files again in a form the device takes, then drop them again.',
    );
    expect(writes()).toBeGreaterThan(0);
  });
});

/** A sample handed over by the editor or the batch processor, from a file's bytes. */
const handed = (name: string, bytes: Uint8Array, rate = 46875) => ({
  wavData: bytes,
  sampleName: name,
  channels: 1,
  sampleRate: rate,
  format: 's16',
  bitDepth: 16,
});

/** The clauses of the rows whose sample carries its values in its record (the rate is the sample's own). */
const HANDED = CASES.filter(([what]) => what !== 'a rate no device plays');
const rateOf = (what: string) => (what.includes(' s,') ? 8000 : 46875);

describe('handed-over samples checked against the connected model before the first write', () => {
  it.each(HANDED)('a batch holding %s on an %s', async (what, model, bytes, clause) => {
    const { work, session, notices, writes } = await page(model);
    const before = writes();
    await work.placeBatch(
      [handed('Fine', wavBytes(null)), handed('Odd', bytes, rateOf(what))],
      SLOTS,
    );
    if (clause === null) {
      expect(SLOTS.map((slot) => !!session.emulator.fs.sound(slot))).toEqual([true, true]);
      return;
    }
    expect(notices.at(-1)).toMatchObject({
      title: 'Batch Not Uploaded',
      message: `Nothing was written to the device: ${clause('"Odd"')}.`,
    });
    expect(writes()).toBe(before);
  });

  it.each(MODELS)('one sample from the editor too long for an %s', async (model) => {
    const { fm, work, writes } = await page(model);
    const before = writes();
    expect(await work.placePending(handed('Long Take', wavBytes(null, 41, 8000), 8000), 901)).toBe(
      false,
    );
    expect(fm.getState().error).toBe(
      `Nothing was written to the device: "Long Take": 41.0 s is longer than ${taker(model)} takes (at most ${model === 'EP-1320' ? 20 : 40} s).`,
    );
    expect(writes()).toBe(before);
  });

  it.each(MODELS)('a write-back into free slots with a pitch no %s takes', async (model) => {
    const { work, notices, serial, writes } = await page(model);
    const before = writes();
    await work.writeBack({
      presetName: 'Batch',
      writeBack: { placement: 'free_slots' },
      samples: [
        { ...handed('Fine', wavBytes(null)), originDeviceSerial: serial },
        { ...handed('Bent', wavBytes({ 'sound.pitch': 99999 })), originDeviceSerial: serial },
      ],
    });
    expect(notices.at(-1)).toMatchObject({
      title: 'Write-Back Not Started',
      message: `Nothing was written to the device: "Bent": pitch 99999 is not one ${taker(model)} takes (a number from -48 to 48).`,
    });
    expect(writes()).toBe(before);
  });
});
