// What must hold after every step of a model run, read from the emulated device itself, the
// sample store, the recycle bin and the file manager's rows: the store holds what the device
// holds, every slot a step wrote is in the store as the device has it, no take the device held is
// lost (it is on the device or in the bin, unless the user asked to clear the device), and the
// file manager shows the slots the device holds.
import { crc32 } from '../../core';
import { getRecycleBinItems, getSampleCacheEntries, getSampleData } from '../../device';
import type { DecodedRequest } from '../../testing/device-emulator';
import type { World } from './modelRig';

const SOUNDS_FOLDER = 1000;

const same = (a: Uint8Array, b: Uint8Array) =>
  a.length === b.length && a.every((byte, i) => byte === b[i]);

/** The sound slots a run of requests wrote to: upload starts and deletes of slots 1-999. */
export function slotsWritten(requests: readonly DecodedRequest[]): Set<number> {
  const slots = new Set<number>();
  for (const r of requests) {
    if (r.command !== 5 || r.fileId === undefined || r.fileId < 1 || r.fileId > 999) continue;
    if ((r.sub === 2 && r.phase === 0) || r.sub === 6) slots.add(r.fileId);
  }
  return slots;
}

/** The checksums of the sounds the device holds now. */
export function deviceTakes(world: World): Set<number> {
  const { fs } = world.session.emulator;
  const takes = new Set<number>();
  for (const node of fs.children(SOUNDS_FOLDER)) if (node.data) takes.add(crc32(node.data));
  return takes;
}

/** What the device held in each slot, by the checksum of its bytes. */
export function deviceSlots(world: World): Map<number, number> {
  const { fs } = world.session.emulator;
  const slots = new Map<number, number>();
  for (const node of fs.children(SOUNDS_FOLDER))
    if (node.data) slots.set(node.id, crc32(node.data));
  return slots;
}

/** What the file manager showed in each slot: the checksum of its row's record. */
export function shownSlots(world: World): Map<number, number | null> {
  const shown = new Map<number, number | null>();
  for (const f of world.fm.getState().files)
    if (f.slot != null && f.nodeId >= 0)
      shown.set(f.slot, typeof f.metadata?.crc === 'number' ? f.metadata.crc >>> 0 : null);
  return shown;
}

/**
 * A take the musician recorded on the device is written over or deleted only by a step whose
 * user saw it: the file manager showed it, the user agreed when asked, or the step read the
 * device itself (a pack push's listing, a clearing), or a restore's reviewed preview held it.
 */
export function unseenWrites(
  world: World,
  written: ReadonlySet<number>,
  at: { device: Map<number, number>; shown: Map<number, number | null> },
  seenByStep: (crc: number) => boolean,
  /** A take the musician recorded while the step ran: it is what its slot held since. */
  inStep: { slot: number; crc: number } | null = null,
): string[] {
  const problems: string[] = [];
  for (const slot of written) {
    const take = inStep?.slot === slot ? inStep.crc : at.device.get(slot);
    if (take === undefined || !world.recorded.has(take)) continue;
    const now = world.session.emulator.fs.sound(slot)?.data;
    if (now && crc32(now) === take) continue;
    // a row whose record the page had not read yet shows its size only: by that it is recognised
    const shown = at.shown.get(slot);
    if (shown === take || shown === null || world.agreed.has(take) || seenByStep(take)) continue;
    problems.push(
      `slot ${slot}: a take recorded on the device (crc ${take}) was replaced unseen; the file manager showed ${shown === undefined ? 'no row' : `crc ${shown}`}, the slot now holds ${now ? `crc ${crc32(now)}` : 'nothing'}`,
    );
  }
  return problems;
}

/** Notes every take the device holds now, so a later step cannot lose it unseen. */
export function noteTakes(world: World, where: string): void {
  for (const crc of deviceTakes(world)) if (!world.takes.has(crc)) world.takes.set(crc, where);
}

export async function checkWorld(
  world: World,
  written: ReadonlySet<number>,
  mayLose: ReadonlySet<number>,
): Promise<void> {
  const { fs } = world.session.emulator;
  const problems: string[] = [];
  // the store holds what the device holds (a row kept before a take recorded on the device
  // itself is the one exception, until the program next reads or writes that slot)
  for (const row of await getSampleCacheEntries(world.serial)) {
    const node = fs.sound(row.slot);
    const stored = await getSampleData(world.serial, row.slot);
    if (node?.data && stored && same(stored.data, node.data)) {
      world.stale.delete(row.slot);
      continue;
    }
    if (world.stale.get(row.slot)?.has(row.checksum)) continue;
    problems.push(
      node
        ? `the store holds another sound for slot ${row.slot} than the device`
        : `the store holds slot ${row.slot}, which the device has emptied`,
    );
  }
  // every slot the step wrote is in the store as the device holds it
  for (const slot of written) {
    const node = fs.sound(slot);
    // a take recorded after the step last read the slot is not the step's to know of
    if (!node?.data || world.dirty.has(slot)) continue;
    const stored = await getSampleData(world.serial, slot);
    if (!stored || !same(stored.data, node.data))
      problems.push(`slot ${slot} was written but the store does not hold what the device holds`);
  }
  // no take the device held is lost: it is on the device or in the bin
  const present = deviceTakes(world);
  for (const item of await getRecycleBinItems(world.serial)) present.add(crc32(item.data));
  for (const [crc, where] of world.takes) {
    if (present.has(crc) || mayLose.has(crc)) continue;
    problems.push(`a take (${where}) is neither on the device nor in the recycle bin`);
    world.takes.delete(crc);
  }
  for (const crc of mayLose) if (!present.has(crc)) world.takes.delete(crc);
  // the file manager shows the slots the device holds (but those recorded on the device since)
  const rows = new Map(
    world.fm
      .getState()
      .files.filter((f) => f.slot != null && f.nodeId >= 0 && !f.isDirectory)
      .map((f) => [f.slot as number, f]),
  );
  for (let slot = 1; slot <= 999; slot++) {
    if (world.dirty.has(slot)) continue;
    const node = fs.sound(slot);
    const row = rows.get(slot);
    if (!node && row) problems.push(`the file manager shows slot ${slot}, which is empty`);
    else if (node && !row) problems.push(`the file manager does not show slot ${slot}`);
    else if (node && row && row.size !== node.data!.length)
      problems.push(
        `the file manager shows slot ${slot} with ${row.size} of ${node.data!.length} bytes`,
      );
  }
  if (problems.length > 0) throw new Error(problems.join('; '));
}
