// Move, swap and duplicate against the emulated device: what ends up in which slot, and what a
// failing step leaves behind.
import { afterEach, describe, expect, it } from 'vitest';
import {
  deleteSampleCacheDatabase,
  getRecycleBinItems,
  setSampleData,
  slotRecordOf,
} from '../../device';
import { connectedSession, type EmulatorSession } from '../../device/testing/emulatorSession';
import {
  beforeRequest,
  downloadsOf,
  flipDownloads,
  generateTone,
  type EmulatedModel,
  type InitialSound,
} from '../../testing/device-emulator';
import { opsOf } from '../testing/emulatorOps';
import {
  duplicateSample,
  moveSample,
  swapSamples,
  type SeenSlot,
  type SlotOperationContext,
} from './slotOperations';

let serialCounter = 0;
/** A record with every kind of key a device reports, one of them unknown to this program. */
const ALPHA = {
  name: 'Alpha',
  'sound.playmode': 'key',
  'sound.rootnote': 64,
  'sound.pitch': 3,
  'sound.pan': 16,
  'sound.amplitude': 90,
  'envelope.attack': 7,
  'envelope.release': 200,
  'time.mode': 'off',
  'sample.mode': 'single',
  description: 'warm keys, take 2',
};
const BETA = {
  name: 'Beta',
  'sound.playmode': 'oneshot',
  'envelope.release': 255,
  'sound.pan': -10,
  description: 'dry',
};
const DEFAULTS = { channels: 1, samplerate: 46875, format: 's16' };
const recordOf = (s: EmulatorSession, slot: number) => {
  const record = { ...s.emulator.fs.sound(slot)?.metadata };
  delete record.crc;
  return record;
};
const same = (a: number[], b: number[]) => a.length === b.length && a.every((v, i) => v === b[i]);
const toneA = generateTone(400, 3);
const toneB = generateTone(300, 7);

/** Sounds whose loop points the device computed: slots 40 and 41. */
const LOOPED: InitialSound[] = [40, 41].map((slot) => ({
  slot,
  pcm: generateTone(500, slot),
  metadata: { name: `Loop ${slot}`, 'sound.loopstart': 20, 'sound.loopend': 300 },
}));

/** The session whose slots `at` shows, as the list read them. */
let shown: EmulatorSession;

/** A slot as the list shows it now: the device's record of its sound, with its size. */
const at = (slot: number): SeenSlot => {
  const node = shown.emulator.fs.sound(slot);
  return { slot, nodeId: slot, seen: node ? slotRecordOf(node.metadata, node.data!.length) : null };
};

async function setUp(extra: InitialSound[] = [], model?: EmulatedModel) {
  const serial = `OPS-${++serialCounter}-${Date.now()}`;
  const session = await connectedSession({
    serial,
    ...(model ? { model } : {}),
    sounds: [
      {
        slot: 10,
        pcm: toneA,
        metadata: ALPHA,
      },
      { slot: 20, pcm: toneB, metadata: BETA },
      ...extra,
    ],
  });
  shown = session;
  const ctx: SlotOperationContext = {
    soundsFolderId: 1000,
    serial,
    connection: opsOf(session),
    sleep: async () => undefined,
  };
  return { session, ctx, fs: session.emulator.fs };
}

const bytes = (s: EmulatorSession, slot: number) =>
  Array.from(s.emulator.fs.sound(slot)?.data ?? []);
const uploadStart = { command: 5, sub: 2, phase: 0 };

afterEach(async () => {
  await deleteSampleCacheDatabase();
});

describe('slot operations on the device', () => {
  it('moves a sound with every setting the device reported, and empties the source', async () => {
    const { session, ctx, fs } = await setUp();
    const phases: string[] = [];
    const result = await moveSample(at(10), at(30), { ...ctx, onProgress: (p) => phases.push(p) });
    expect(result).toEqual({
      success: true,
      message: 'Moved sample from slot 10 to slot 30.',
      warning: undefined,
    });
    expect(fs.sound(10)).toBeUndefined();
    expect(bytes(session, 30)).toEqual(Array.from(toneA));
    expect(recordOf(session, 30)).toEqual({ ...DEFAULTS, ...ALPHA });
    expect(new Set(phases)).toEqual(
      new Set(['downloading-source', 'uploading-to-target', 'deleting-source']),
    );
  });

  it.each([
    [
      'duplicate',
      (ctx: SlotOperationContext) => duplicateSample(at(10), at(30), ctx),
      [[30, ALPHA]],
    ],
    [
      'swap',
      (ctx: SlotOperationContext) => swapSamples(at(10), at(20), ctx),
      [
        [20, ALPHA],
        [10, BETA],
      ],
    ],
  ] as const)('a %s carries every key of each sound', async (_name, run, expected) => {
    const { session, ctx } = await setUp();
    expect((await run(ctx)).success).toBe(true);
    for (const [slot, record] of expected)
      expect(recordOf(session, slot)).toEqual({ ...DEFAULTS, ...record });
  });

  it('a move whose delete fails leaves the sound in both slots and warns', async () => {
    const { session, ctx } = await setUp();
    session.emulator.addFault({
      when: { command: 5, sub: 6 },
      action: { kind: 'refuse', status: 1, text: 'busy' },
    });
    const result = await moveSample(at(10), at(30), ctx);
    expect(result.success).toBe(true);
    expect(result.warning).toContain('The sample now exists in both slots.');
    expect(bytes(session, 10)).toEqual(bytes(session, 30));
  });

  it('a move that cannot upload changes nothing and says why', async () => {
    const { session, ctx } = await setUp();
    session.emulator.addFault({
      when: uploadStart,
      action: { kind: 'refuse', status: 1, text: 'storage full' },
    });
    const result = await moveSample(at(10), at(30), ctx);
    expect(result.success).toBe(false);
    expect(result.message).toMatch(/^Move failed: .*storage full/);
    expect(bytes(session, 10)).toEqual(Array.from(toneA));
    expect(session.emulator.fs.sound(30)).toBeUndefined();
  });

  it('swaps two sounds', async () => {
    const { session, ctx } = await setUp();
    const result = await swapSamples(at(10), at(20), ctx);
    expect(result).toEqual({ success: true, message: 'Swapped slot 10 with slot 20.' });
    expect(bytes(session, 10)).toEqual(Array.from(toneB));
    expect(bytes(session, 20)).toEqual(Array.from(toneA));
    expect(session.emulator.fs.sound(20)!.metadata.name).toBe('Alpha');
  });

  it('a swap whose second write fails puts both sounds back', async () => {
    const { session, ctx } = await setUp();
    session.emulator.addFault({
      when: uploadStart,
      action: { kind: 'refuse', status: 1, text: 'write error' },
      after: 1,
    });
    const result = await swapSamples(at(10), at(20), ctx);
    expect(result).toEqual({
      success: false,
      message: 'Swap failed on second upload.  Rollback succeeded - no data was lost.',
    });
    expect(bytes(session, 10)).toEqual(Array.from(toneA));
    expect(bytes(session, 20)).toEqual(Array.from(toneB));
    expect(session.emulator.fs.sound(10)!.metadata.name).toBe('Alpha');
    expect(session.emulator.fs.sound(20)!.metadata.name).toBe('Beta');
  });

  it('when the rollback fails too, the overwritten sound is handed to the bin', async () => {
    const { ctx, session } = await setUp();
    session.emulator.addFault({
      when: uploadStart,
      action: { kind: 'refuse', status: 1, text: 'write error' },
      after: 1,
      times: Infinity,
    });
    const kept: { slot: number; data: number[] }[] = [];
    const result = await swapSamples(at(10), at(20), {
      ...ctx,
      keepOverwritten: async (slot, _id, data) => void kept.push({ slot, data: Array.from(data) }),
    });
    expect(result.message).toContain('The original of slot 20 is in the recycle bin.');
    expect(kept).toEqual([{ slot: 20, data: Array.from(toneB) }]);
  });

  it('a swap never writes over a take recorded during it, and loses neither sound', async () => {
    const clean = await setUp();
    const from = clean.session.emulator.requests.length;
    await swapSamples(at(10), at(20), clean.ctx);
    const count = clean.session.emulator.requests.length - from;
    const sounds = [Array.from(toneA), Array.from(toneB)];
    for (let k = 0; k < count; k++) {
      for (const slot of [10, 20]) {
        const { session, ctx, fs } = await setUp();
        const take = generateTone(350, 20 + k);
        const kept: number[][] = [];
        const start = session.emulator.requests.length;
        let over: number[] = [];
        beforeRequest(session.emulator, k, () => {
          over = Array.from(fs.sound(slot)!.data!);
          fs.putSound(slot, take, { name: 'Take' });
        });
        const result = await swapSamples(at(10), at(20), {
          ...ctx,
          keepOverwritten: async (_slot, _id, data) => void kept.push(Array.from(data)),
        });
        const held = [bytes(session, 10), bytes(session, 20)];
        const where = `a take into ${slot} before request ${k}: ${result.message}`;
        const binned = (await getRecycleBinItems(ctx.serial)).map((i) => Array.from(i.data));
        const kept_ = (sound: number[]) =>
          held.some((h) => same(h, sound)) ||
          kept.some((c) => same(c, sound)) ||
          binned.some((c) => same(c, sound));
        // what the musician recorded over is theirs to lose; what the swap wrote over is not
        for (const sound of sounds) if (!same(sound, over)) expect(kept_(sound), where).toBe(true);
        // the take stays unless it met the swap's closing chunk into its slot
        const isChunk = (i: number) => {
          const r = session.emulator.requests[i];
          return r?.sub === 2 && r.phase === 1;
        };
        const destructive = isChunk(start + k) && !isChunk(start + k + 1);
        if (!destructive) expect(kept_(Array.from(take)), where).toBe(true);
      }
    }
  });

  it('duplicates into another slot and keeps the source', async () => {
    const { session, ctx } = await setUp();
    const result = await duplicateSample(at(10), at(11), ctx);
    expect(result.message).toBe('Duplicated sample from slot 10 to slot 11.');
    expect(bytes(session, 11)).toEqual(bytes(session, 10));
  });

  it('the same slot as source and target is a no-op success', async () => {
    const { ctx } = await setUp();
    expect(await moveSample(at(5), at(5), ctx)).toEqual({
      success: true,
      message: 'Source and target are the same slot.',
    });
  });
});

describe('rewriting sounds that carry loop points', () => {
  const LOST_ONE = '1 sound lost its loop points: the device does not take them back.';
  const loopKeysOf = (s: EmulatorSession, slot: number) =>
    Object.keys(recordOf(s, slot)).filter((k) => k.startsWith('sound.loop'));

  it.each([
    [
      'a move',
      (ctx: SlotOperationContext) => moveSample(at(40), at(50), ctx),
      `Moved sample from slot 40 to slot 50. ${LOST_ONE}`,
      [50],
    ],
    [
      'a duplicate',
      (ctx: SlotOperationContext) => duplicateSample(at(40), at(50), ctx),
      `Duplicated sample from slot 40 to slot 50. ${LOST_ONE}`,
      [50],
    ],
    [
      'a swap with a plain sound',
      (ctx: SlotOperationContext) => swapSamples(at(40), at(10), ctx),
      `Swapped slot 40 with slot 10. ${LOST_ONE}`,
      [10],
    ],
    [
      'a swap of two looped sounds',
      (ctx: SlotOperationContext) => swapSamples(at(40), at(41), ctx),
      'Swapped slot 40 with slot 41. 2 sounds lost their loop points: the device does not take them back.',
      [40, 41],
    ],
  ] as const)('%s says how many lost them, as the device shows', async (_, run, text, written) => {
    const { session, ctx } = await setUp(LOOPED);
    const result = await run(ctx);
    expect(result).toMatchObject({ success: true, message: text, loopPointsLost: written.length });
    for (const slot of written) expect(loopKeysOf(session, slot)).toEqual([]);
  });

  it('a swap rolled back says the sounds are back, less the loop points of those written again', async () => {
    const { session, ctx } = await setUp(LOOPED);
    session.emulator.addFault({
      when: uploadStart,
      action: { kind: 'refuse', status: 1, text: 'write error' },
      after: 1,
    });
    // the looped sound of slot 40 goes to slot 10 and back; slot 40's own write was refused,
    // so it is never written again and keeps its loop points
    expect((await swapSamples(at(10), at(40), ctx)).message).toBe(
      `Swap failed on second upload.  Rollback succeeded - both sounds are back in their slots. ${LOST_ONE}`,
    );
    expect(loopKeysOf(session, 40)).toEqual([]);
    expect(session.emulator.fs.sound(40)!.metadata.name).toBe('Loop 40');
    const refusedFirst = await setUp(LOOPED);
    refusedFirst.session.emulator.addFault({
      when: uploadStart,
      action: { kind: 'refuse', status: 1, text: 'write error' },
      after: 1,
    });
    expect((await swapSamples(at(40), at(10), refusedFirst.ctx)).message).toBe(
      'Swap failed on second upload.  Rollback succeeded - no data was lost.',
    );
    expect(loopKeysOf(refusedFirst.session, 40)).not.toEqual([]);
  });
});

describe('the source bytes a rewrite reads', () => {
  it('skips a kept copy the device has since replaced, and writes what the device holds', async () => {
    const { session, ctx, fs } = await setUp();
    // kept while slot 10 held tone A; then the musician recorded over it on the device
    await setSampleData(ctx.serial, 10, 10, toneA, fs.sound(10)!.metadata);
    const newer = generateTone(400, 11);
    fs.putSound(10, newer, { ...ALPHA, name: 'Alpha take 2' });
    // the list read again shows the new take
    const result = await moveSample(at(10), at(30), ctx);
    expect(result.success).toBe(true);
    expect(bytes(session, 30)).toEqual(Array.from(newer));
    expect(fs.sound(30)!.metadata.name).toBe('Alpha take 2');
  });

  it.each([
    ['a move', (ctx: SlotOperationContext, a: SeenSlot) => moveSample(a, at(30), ctx), 'moved'],
    [
      'a duplicate',
      (ctx: SlotOperationContext, a: SeenSlot) => duplicateSample(a, at(30), ctx),
      'duplicated',
    ],
    ['a swap', (ctx: SlotOperationContext, a: SeenSlot) => swapSamples(a, at(20), ctx), 'swapped'],
  ] as const)(
    '%s of a sound recorded over the one the list showed changes nothing and says so',
    async (_what, run, action) => {
      const { session, ctx, fs } = await setUp();
      const seen = at(10);
      const newer = generateTone(400, 11);
      fs.putSound(10, newer, { ...ALPHA, name: 'Alpha take 2' });
      const before = [bytes(session, 10), bytes(session, 20), bytes(session, 30)];
      expect(await run(ctx, seen)).toEqual({
        success: false,
        message: `Slot 10 holds another sound since the list was read ("Alpha take 2"), so it was not ${action}. The slot now shows what it holds; try again if you still mean to change it.`,
      });
      expect([bytes(session, 10), bytes(session, 20), bytes(session, 30)]).toEqual(before);
      expect(session.emulator.requests.filter((r) => r.sub === 2 || r.sub === 6)).toEqual([]);
    },
  );

  const REWRITES = [
    ['a move', (ctx: SlotOperationContext) => moveSample(at(10), at(30), ctx), 'Move failed', 30],
    ['a swap', (ctx: SlotOperationContext) => swapSamples(at(20), at(10), ctx), 'Swap failed', 20],
    [
      'a duplicate',
      (ctx: SlotOperationContext) => duplicateSample(at(10), at(30), ctx),
      'Duplicate failed',
      30,
    ],
  ] as const;
  const flipSlot10 = (session: EmulatorSession, times: number) =>
    session.emulator.addFault(flipDownloads(10, times));
  const downloadsOf10 = (session: EmulatorSession) => downloadsOf(session.emulator.requests, 10);

  it.each(REWRITES)(
    '%s whose download of slot 10 never arrives whole writes nothing',
    async (...c) => {
      const [, run, failed] = c;
      const { session, ctx } = await setUp();
      flipSlot10(session, Infinity);
      const before = [bytes(session, 10), bytes(session, 20)];
      expect(await run(ctx)).toEqual({
        success: false,
        message: `${failed}: Could not read the sound in slot 10 ("Alpha") whole: 3 reads did not match the checksum the device reports for it. Nothing was changed. Check the cable and try again.`,
      });
      expect([bytes(session, 10), bytes(session, 20)]).toEqual(before);
      expect(session.emulator.fs.sound(30)).toBeUndefined();
      expect(session.emulator.requests.filter((r) => r.sub === 2)).toEqual([]);
      expect(downloadsOf10(session)).toBe(3);
    },
  );

  it.each(REWRITES)('%s whose download of slot 10 is damaged once reads it again', async (...c) => {
    const [, run, , target] = c;
    const { session, ctx } = await setUp();
    flipSlot10(session, 1);
    expect((await run(ctx)).success).toBe(true);
    expect(bytes(session, target)).toEqual(Array.from(toneA));
    expect(downloadsOf10(session)).toBe(2);
  });
});

describe.each<EmulatedModel>(['EP-133', 'EP-1320', 'EP-40'])(
  '%s: a move whose delete of the source the cable cut off',
  (model) => {
    it('says whether the source still holds the sound is not known, never that it is in both', async () => {
      // a user slot on every model (the EP-1320 keeps 1-220 for its factory sounds)
      const { session, ctx, fs } = await setUp([{ slot: 230, pcm: toneA, metadata: ALPHA }], model);
      session.emulator.addFault({
        when: { command: 5, sub: 6, fileId: 230 },
        action: { kind: 'disconnect', afterActing: true },
      });
      const result = await moveSample(at(230), at(240), ctx);
      expect(fs.sound(230)).toBeUndefined();
      expect(bytes(session, 240)).toEqual(Array.from(toneA));
      expect(result.success).toBe(true);
      expect(result.warning).not.toContain('now exists in both slots');
      expect(result.warning).toMatch(
        /^The sample was written to slot 240, but the device stopped answering just as slot 230 was being deleted \(.+\), so whether slot 230 still holds it is not known\. Once the device is back, check slot 230: if the sample is still there, it is in both slots and you can delete it from slot 230\.$/,
      );
    });
  },
);
