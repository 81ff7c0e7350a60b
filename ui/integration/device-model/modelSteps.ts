// The steps of a model run: each one of the program's own device operations as a user starts
// it (from the rows the file manager shows, the slot the editor opened, the batch it read), and
// the musician recording a new take on the device itself between them.
import { bufferFromChannels, buildPcmWav } from '../../audio';
import { getRecycleBinItems, getSampleData, slotRecordOf } from '../../device';
import { buildWriteBackSample } from '../../batch/pipeline/writeBack';
import { DEFAULT_BATCH_SETTINGS } from '../../batch/state/types';
import { buildSlotMap } from '../../file-manager/model/slotModel';
import { prepareBatchFiles } from '../../file-manager/operations/sendToBatch';
import { pushOutcome, pushPackToDevice } from '../../packs-network/packs/page/pushPack';
import { uploadToSlot } from '../../sample-editor';
import type { SamplePack } from '../../library';
import {
  checksumOf,
  FIRST_SLOT,
  freshPcm,
  freshWav,
  LAST_SLOT,
  settled,
  type World,
} from './modelRig';

export interface Step {
  name: string;
  /** Runs the step; false when it cannot run now (nothing to act on), so another is drawn. */
  run(world: World): Promise<boolean>;
  /** The step may destroy every take the device holds as it starts (the user asked for that). */
  clears?: boolean;
  /** How often it is drawn against the others (default 1). */
  weight?: number;
  /** The step reads what the device holds before it writes (a listing the user acted on). */
  readsDevice?: boolean;
}

const pick = <T>(world: World, items: readonly T[]): T =>
  items[Math.floor(world.random() * items.length)];

/** The slots of the run's window the file manager shows holding a sound. */
const shownSounds = (world: World) =>
  world.fm
    .getState()
    .files.filter(
      (f) => f.slot != null && f.nodeId >= 0 && f.slot >= FIRST_SLOT && f.slot <= LAST_SLOT,
    )
    .map((f) => f.slot as number);

/** The slots of the window the file manager shows empty. */
function shownEmpty(world: World): number[] {
  const full = new Set(shownSounds(world));
  const empty: number[] = [];
  for (let slot = FIRST_SLOT; slot <= LAST_SLOT; slot++) if (!full.has(slot)) empty.push(slot);
  return empty;
}

async function drop(world: World, slot: number, name: string): Promise<void> {
  const { file } = freshWav(world, name);
  world.fm.putPlaceholders([slot]);
  world.work.enqueue([{ file, targetSlot: slot }]);
  await settled(world);
}

/** A slot of the run's window, drawn at random. */
export const randomSlot = (world: World) =>
  FIRST_SLOT + Math.floor(world.random() * (LAST_SLOT - FIRST_SLOT + 1));

/**
 * The musician records a new take into `slot` on the device, at once (also from inside a
 * request the device is about to act on): its checksum, noted as a take the device holds.
 */
export function recordTakeNow(world: World, slot: number, where: string): number {
  const { fs } = world.session.emulator;
  const pcm = freshPcm(world, 2 * (80 + Math.floor(world.random() * 200)));
  // the take the musician records over is theirs to lose: no step of the program lost it
  const over = fs.sound(slot)?.data;
  if (over) world.takes.delete(checksumOf(over));
  fs.putSound(slot, pcm, { name: `Take ${world.made}`, channels: 1 });
  world.dirty.add(slot);
  const crc = checksumOf(pcm);
  world.recorded.add(crc);
  world.takes.set(crc, where);
  return crc;
}

/** The musician records a new take into a slot on the device: one the program never saw. */
export async function recordOnDevice(world: World): Promise<string> {
  const slot = randomSlot(world);
  // the store may keep the take before: it cannot know of this one until it reads the slot
  const kept = (await getSampleData(world.serial, slot))?.checksum ?? null;
  world.stale.set(slot, (world.stale.get(slot) ?? new Set()).add(kept));
  recordTakeNow(world, slot, `recorded into ${slot} between steps`);
  return `record a take into ${slot}`;
}

export const STEPS: Step[] = [
  {
    name: 'upload into an empty slot',
    async run(world) {
      const empty = shownEmpty(world);
      if (empty.length === 0) return false;
      await drop(world, pick(world, empty), 'upload');
      return true;
    },
  },
  {
    name: 'drop a file over a sound',
    async run(world) {
      const full = shownSounds(world);
      if (full.length === 0) return false;
      await drop(world, pick(world, full), 'dropped');
      return true;
    },
  },
  {
    name: 'delete',
    async run(world) {
      const full = shownSounds(world);
      if (full.length === 0) return false;
      if (full.length > 2 && world.random() < 0.4) {
        const two = [pick(world, full), pick(world, full)];
        await world.fm.deleteSlots([...new Set(two)]);
      } else await world.fm.deleteSlot(pick(world, full));
      await settled(world);
      return true;
    },
  },
  {
    name: 'move to an empty slot',
    async run(world) {
      const full = shownSounds(world);
      const empty = shownEmpty(world);
      if (full.length === 0 || empty.length === 0) return false;
      await world.work.moveOrSwap(pick(world, full), pick(world, empty), []);
      await settled(world);
      return true;
    },
  },
  {
    name: 'swap two sounds',
    async run(world) {
      const full = shownSounds(world);
      if (full.length < 2) return false;
      const a = pick(world, full);
      const b = pick(
        world,
        full.filter((s) => s !== a),
      );
      await world.work.moveOrSwap(a, b, []);
      await settled(world);
      return true;
    },
  },
  {
    name: 'duplicate',
    async run(world) {
      const full = shownSounds(world);
      const empty = shownEmpty(world);
      if (full.length === 0 || empty.length === 0) return false;
      await world.work.duplicate(pick(world, full), pick(world, empty));
      await settled(world);
      return true;
    },
  },
  {
    name: 'optimise',
    async run(world) {
      const full = shownSounds(world);
      if (full.length === 0) return false;
      await world.work.optimise([pick(world, full)], {
        targetSampleRate: 22050,
        convertToMono: true,
      });
      await settled(world);
      return true;
    },
  },
  {
    name: 'restore from the bin',
    async run(world) {
      const items = await getRecycleBinItems(world.serial);
      const empty = shownEmpty(world);
      if (items.length === 0 || empty.length === 0) return false;
      await world.fm.restore(pick(world, items), pick(world, empty)).catch(() => undefined);
      await settled(world);
      return true;
    },
  },
  {
    name: 'open a slot in the sample editor',
    async run(world) {
      const full = shownSounds(world);
      if (full.length === 0) return false;
      const slot = pick(world, full);
      const sound = await world.fm.slotSound(slot);
      world.editor = { slot, record: slotRecordOf(sound.metadata, sound.data.length) };
      world.agreed.add(checksumOf(sound.data));
      return true;
    },
  },
  {
    name: "send the editor's edit back to its slot",
    async run(world) {
      const opened = world.editor;
      if (!opened) return false;
      const pcm = freshPcm(world, 2 * (100 + Math.floor(world.random() * 100)));
      const sample = {
        wavData: buildPcmWav(pcm, 46875, 1, 16, false),
        sampleName: 'Edit',
        channels: 1,
        sampleRate: 46875,
        format: 's16' as const,
      };
      const { serial } = world;
      const send = (seen: typeof opened.record) =>
        world.gated.runDeviceJob("the sample editor's upload", ({ ops }) =>
          uploadToSlot(
            { serial, model: world.model, writeSound: ops.writeSound },
            sample,
            opened.slot,
            { seen },
          ),
        );
      let result = await send(opened.record);
      // asked about a slot that holds another sound since: the user agrees or cancels
      if (result.status === 'changed' && world.random() < 0.5) {
        if (result.current?.crc != null) world.agreed.add(result.current.crc);
        result = await send(result.current);
      }
      if (result.status === 'written') opened.record = result.record;
      await settled(world);
      return true;
    },
  },
  {
    name: 'send slots to the batch processor',
    async run(world) {
      const full = shownSounds(world);
      if (full.length === 0) return false;
      const slots = [...new Set([pick(world, full), pick(world, full)])];
      const ops = world.gated.ops;
      world.batch = await prepareBatchFiles(slots, {
        slotMap: buildSlotMap(world.fm.getState().files),
        serial: world.serial,
        product: world.model,
        downloadFile: async (nodeId) => (await ops.downloadFile(nodeId)).data,
        getFileMetadata: (nodeId) => ops.getFileMetadata(nodeId),
      });
      // what the batch read is what it writes back over
      for (const origin of world.batch.origins)
        if (origin.record?.crc != null) world.agreed.add(origin.record.crc);
      return true;
    },
  },
  {
    name: 'write the batch back over its slots',
    async run(world) {
      const batch = world.batch;
      if (!batch || batch.origins.length === 0) return false;
      world.batch = null;
      const samples = batch.origins.map((origin, i) => {
        // the processed sound: fresh audio at the origin's rate
        const frames = 60 + Math.floor(world.random() * 60);
        const tone = Float32Array.from({ length: frames }, (_, f) => Math.sin(f / (3 + i)) * 0.5);
        return buildWriteBackSample(
          {
            filename: batch.files[i].name,
            processedBuffer: bufferFromChannels([tone], origin.sampleRate),
            deviceOrigin: origin,
          },
          { ...DEFAULT_BATCH_SETTINGS },
          'overwrite',
          () => 0.5,
        );
      });
      await world.work.writeBack({
        presetName: 'Batch',
        writeBack: { placement: 'overwrite' },
        samples,
      });
      await settled(world);
      return true;
    },
  },
  {
    name: 'push a pack',
    readsDevice: true,
    async run(world) {
      const count = 1 + Math.floor(world.random() * 3);
      const pack: SamplePack = {
        id: `pack-${world.made}`,
        name: 'Pack',
        createdAt: 0,
        modifiedAt: 0,
        samples: Array.from({ length: count }, (_, i) => {
          const pcm = freshPcm(world, 2 * (60 + Math.floor(world.random() * 100)));
          return {
            id: `s${i}`,
            name: `Pack ${world.made}`,
            audioData: buildPcmWav(pcm, 44100, 1, 16, false),
            sampleRate: 44100,
            bitDepth: 16,
            channels: 1,
          };
        }),
      };
      const options = {
        startSlot: FIRST_SLOT + Math.floor(world.random() * (LAST_SLOT - FIRST_SLOT)),
        overwrite: world.random() < 0.5,
        deviceModel: world.model,
      };
      const push = (targets?: Array<{ index: number; slot: number }>) =>
        world.gated.runDeviceJob('the pack push', ({ ops }) =>
          pushPackToDevice(
            pack,
            { ...options, ...(targets ? { targets } : {}) },
            { listFiles: (node) => ops.listFiles(node), writeSound: ops.writeSound },
            () => undefined,
          ),
        );
      const outcome = pushOutcome(await push());
      // offered the free slots for what was left out: the user takes them or not
      if (outcome.offer && world.random() < 0.5) await push(outcome.offer.targets);
      await settled(world);
      return true;
    },
  },
  {
    name: 'back up the device',
    weight: 0.4,
    async run(world) {
      await world.backup.backupDevice();
      return true;
    },
  },
  {
    name: 'load a backup for restore',
    weight: 0.5,
    async run(world) {
      const backup = world.backups.at(-1);
      if (!backup) return false;
      await world.backup.loadBackupFile(backup);
      return world.backup.getState().pendingRestore !== null;
    },
  },
  {
    name: 'restore the loaded backup',
    async run(world) {
      if (!world.backup.getState().pendingRestore) return false;
      await world.backup.executeRestore({ overwriteCollisions: world.random() < 0.5 });
      await settled(world);
      return true;
    },
  },
  {
    name: 'clear all samples',
    clears: true,
    readsDevice: true,
    weight: 0.4,
    async run(world) {
      await world.backup.clearSamples();
      await settled(world);
      return true;
    },
  },
  {
    name: 'factory reset',
    clears: true,
    readsDevice: true,
    weight: 0.3,
    async run(world) {
      await world.backup.performFactoryReset();
      await settled(world);
      return true;
    },
  },
];
