// The world a model run drives: one emulated device, the program's own tools over it as the app
// wires them (the file manager's controller and slot work, the sample editor's send, the batch
// hand-off and write-back, the pack push, the backup state) behind one write gate, and what the
// run remembers to check after each step.
import { buildPcmWav } from '../../audio';
import { seededRandom } from '../../audio/testing/signals';
import { crc32 } from '../../core';
import type { SlotRecord } from '../../device';
import { connectedSession, type EmulatorSession } from '../../device/testing/emulatorSession';
import { gatedLink, type GatedLink } from '../../device/testing/gatedLink';
import { describeDevice } from '../../backup/operations/deviceBackups';
import { BackupController } from '../../backup/provider/BackupController';
import { connectionOf } from '../../backup/provider/BackupProvider';
import type { FileManagerController } from '../../file-manager/loader/FileManagerController';
import type { PreparedBatch } from '../../file-manager/operations/sendToBatch';
import type { SlotWork } from '../../file-manager/operations/SlotWork';
import type { Notice } from '../../file-manager/operations/workStatus';
import { pageWorkOver, until } from '../../file-manager/testing/pageWork';
import type { EmulatedModel } from '../../testing/device-emulator';

/** The window of slots the run works in: user slots on every model (the EP-1320 keeps 1-220). */
export const FIRST_SLOT = 230;
export const LAST_SLOT = 245;

export interface World {
  model: EmulatedModel;
  serial: string;
  session: EmulatorSession;
  gated: GatedLink;
  fm: FileManagerController;
  work: SlotWork;
  notices: Notice[];
  backup: BackupController;
  /** Full backups made so far, newest last. */
  backups: Blob[];
  /** The slot the sample editor opened, with the record it saw. */
  editor: { slot: number; record: SlotRecord | null } | null;
  /** Slots sent to the batch processor, waiting to be written back. */
  batch: PreparedBatch | null;
  /**
   * The takes on the device when the loaded backup's preview was last worked out: what the user
   * reviewed, and what a restore replacing sounds may replace.
   */
  restoreReviewed: Set<number> | null;
  /** The preview those takes belong to. */
  reviewedPreview: unknown;
  random: () => number;
  /** Every take the device has held (by its checksum), to tell one lost. */
  takes: Map<number, string>;
  /**
   * Per slot, the checksums a store row may still carry because the device recorded over the
   * slot after the row was kept (the store cannot know of a take recorded on the device itself).
   */
  stale: Map<number, Set<number | null>>;
  /** Slots recorded over on the device that no write of the program has touched since. */
  dirty: Set<number>;
  /** Takes the musician recorded on the device (by checksum). */
  recorded: Set<number>;
  /**
   * Takes a step showed the user (a slot opened in the editor, slots sent to the batch) or the
   * user agreed to replace when asked about them (the editor's question).
   */
  agreed: Set<number>;
  /** Which step wrote what, for the text of a failure. */
  log: string[];
  /** Bytes of sounds made so far: each new one differs from every other. */
  made: number;
  /** Work a step set going in the background (a preview worked out again), waited for. */
  pending: Promise<unknown>[];
}

/** Fresh bytes of a sound never made before in this run. */
export function freshPcm(world: World, length: number): Uint8Array {
  const seed = ++world.made;
  return new Uint8Array(length).map((_, i) => (i * (seed * 2 + 1) + seed * 31 + (i >> 3)) & 0xff);
}

/** A 16-bit PCM WAV file of fresh bytes, as a user drops one. */
export function freshWav(world: World, name: string): { file: File; pcm: Uint8Array } {
  const pcm = freshPcm(world, 2 * (100 + Math.floor(world.random() * 200)));
  const stereo = world.random() < 0.3;
  const rate = world.random() < 0.5 ? 46875 : 44100;
  const wav = buildPcmWav(pcm, rate, stereo ? 2 : 1, 16, false);
  return { file: new File([wav as BlobPart], `${name}.wav`), pcm };
}

export const checksumOf = (bytes: Uint8Array) => crc32(bytes);

export async function buildWorld(model: EmulatedModel, seed: number): Promise<World> {
  const serial = `MODEL-${model}-${seed}`;
  // the same seed gives the same draws
  const random = seededRandom(seed);
  const session = await connectedSession({
    model,
    serial,
    sounds: [],
  });
  const world: World = {
    model,
    serial,
    session,
    gated: gatedLink(session.connection),
    fm: null as unknown as FileManagerController,
    work: null as unknown as SlotWork,
    notices: [],
    backup: null as unknown as BackupController,
    backups: [],
    editor: null,
    batch: null,
    restoreReviewed: null,
    reviewedPreview: null,
    random,
    takes: new Map(),
    stale: new Map(),
    dirty: new Set(),
    recorded: new Set(),
    agreed: new Set(),
    log: [],
    made: 0,
    pending: [],
  };
  // a few sounds to start from, each of its own bytes
  for (let slot = FIRST_SLOT; slot <= LAST_SLOT; slot += 3) {
    const pcm = freshPcm(world, 2 * (120 + Math.floor(random() * 150)));
    session.emulator.fs.putSound(slot, pcm, { name: `Start ${slot}`, channels: 1 });
  }
  const { gate, ops, runDeviceJob } = world.gated;
  const page = pageWorkOver(ops, gate, runDeviceJob);
  world.fm = page.fm;
  world.work = page.work;
  world.notices = page.notices;
  const device = await describeDevice(connectionOf(ops), {
    product: session.emulator.model,
    serial,
    sku: session.emulator.profile.sku,
  });
  world.backup = new BackupController({
    connection: () => connectionOf(ops),
    holdDevice: (name, work, options) =>
      runDeviceJob(
        name,
        ({ job, ops: held }) => work({ job, connection: connectionOf(held) }),
        options,
      ),
    describe: async () => device,
    pauseCacheSync: () => undefined,
    resumeCacheSync: () => undefined,
    saveFile: async (blob) => (world.backups.push(blob), 'saved'),
    sleep: async () => undefined,
  });
  // the backup screen works its preview out again after another tool's job: waited for too
  gate.onJobEnd((end) => void world.pending.push(world.backup.jobEnded(end)));
  await world.fm.connected(serial, session.emulator.model);
  await settled(world);
  return world;
}

/** Waits until the file manager has nothing running: no upload, no listing, no record reads. */
export async function settled(world: World): Promise<void> {
  const { fm, work } = world;
  while (world.pending.length > 0) await Promise.allSettled(world.pending.splice(0));
  await until(
    () => {
      const s = fm.getState();
      return (
        !work.getState().upload &&
        !work.busy &&
        !s.isLoading &&
        !s.isSyncing &&
        !s.isLoadingMetadata
      );
    },
    'the file manager to settle',
    2000,
  );
}
