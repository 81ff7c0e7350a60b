// One model run: a seeded sequence of the program's device operations on one emulated model,
// takes recorded on the device at random points between them and inside them, every invariant
// checked after each step. A failure names the seed, the step and the steps before it, so it can be run again.
import type { EmulatedModel } from '../../testing/device-emulator';
import {
  checkWorld,
  deviceSlots,
  deviceTakes,
  noteTakes,
  shownSlots,
  slotsWritten,
  unseenWrites,
} from './modelChecks';
import {
  armInStepTake,
  describeTake,
  insideWrite,
  writeGaps,
  metDestructiveRequest,
  surveyedThenDeleted,
  wroteSlotSince,
} from './inStepTakes';
import { buildWorld, settled, type World } from './modelRig';
import { recordOnDevice, STEPS, type Step } from './modelSteps';
import { getSampleData } from '../../device';

/** Chance, before each step, that the musician records a take on the device (at most two). */
const RECORD_CHANCE = 0.3;
/** Chance that the musician records a take while a step's own requests run. */
const IN_STEP_CHANCE = 0.5;
/** How many requests a step is taken to make before it first ran. */
const FIRST_GUESS = 40;
/** How many steps the failure text lists before the failing one. */
const LOG_TAIL = 12;

function drawStep(world: World): Step {
  const total = STEPS.reduce((sum, s) => sum + (s.weight ?? 1), 0);
  let at = world.random() * total;
  for (const step of STEPS) {
    at -= step.weight ?? 1;
    if (at < 0) return step;
  }
  return STEPS[STEPS.length - 1];
}

export interface ModelRunResult {
  /** How often each step ran. */
  ran: Map<string, number>;
  records: number;
  /** Takes recorded while a step's requests ran, and of those, inside a write of their slot. */
  inStep: { all: number; insideWrites: number };
}

export async function runModel(
  model: EmulatedModel,
  seed: number,
  steps: number,
): Promise<ModelRunResult> {
  const world = await buildWorld(model, seed);
  // the page shows the rows: other tools' jobs make it read them again, as the open page does
  world.fm.subscribe(() => undefined);
  const ran = new Map<string, number>();
  /** How many requests each step made the last time it ran. */
  const requestsOf = new Map<string, number>();
  /** The requests of each step's last run that lay inside one of its writes. */
  const gapsOf = new Map<string, number[]>();
  let records = 0;
  const inStepCount = { all: 0, insideWrites: 0 };
  noteTakes(world, 'on the device at the start');
  for (let i = 0; i < steps; i++) {
    let where = 'recording on the device';
    try {
      for (let r = 0; r < 2 && world.random() < RECORD_CHANCE; r++) {
        world.log.push(`${i}: ${await recordOnDevice(world)}`);
        records++;
      }
      noteTakes(world, `held before step ${i}`);
      const before = world.session.emulator.requests.length;
      const atStart = deviceTakes(world);
      const seenAtStart = { device: deviceSlots(world), shown: shownSlots(world) };
      let step = drawStep(world);
      // a take recorded at a random request of the step's own, from the size of its last run
      // (half of them inside one of the writes the step made last time)
      const gaps = gapsOf.get(step.name) ?? [];
      const at =
        gaps.length > 0 && world.random() < 0.5
          ? gaps[Math.floor(world.random() * gaps.length)]
          : Math.floor(world.random() * (requestsOf.get(step.name) ?? FIRST_GUESS));
      const inStep = world.random() < IN_STEP_CHANCE ? armInStepTake(world, at) : null;
      // a step the device's answers made fail has shown the user its text; what it left on
      // the device is checked all the same
      const run = (s: Step) =>
        s.run(world).catch((error: unknown) => {
          world.log.push(
            `${i}: ${s.name} failed: ${error instanceof Error ? error.message : error}`,
          );
          return true;
        });
      for (let tries = 0; !(await run(step)) && tries < 20; tries++) step = drawStep(world);
      where = step.name;
      world.log.push(`${i}: ${step.name}`);
      ran.set(step.name, (ran.get(step.name) ?? 0) + 1);
      await settled(world);
      const requests = world.session.emulator.requests;
      requestsOf.set(step.name, Math.max(1, requests.length - before));
      gapsOf.set(step.name, writeGaps(requests, before));
      const written = slotsWritten(requests.slice(before));
      for (const slot of written) world.dirty.delete(slot);
      // a clearing destroys what the device held as it began; a restore what the user reviewed
      const mayLose = new Set<number>(
        step.clears
          ? atStart
          : step.name === 'restore the loaded backup' && world.restoreReviewed
            ? world.restoreReviewed
            : [],
      );
      const take = inStep?.end() ?? null;
      if (take) {
        world.log.push(`${i}: ${describeTake(requests, take)}`);
        inStepCount.all++;
        if (insideWrite(requests, before, take)) inStepCount.insideWrites++;
        // the one request no write can guard: the take may be lost there, and only there
        if (metDestructiveRequest(requests, take.at, take.slot)) mayLose.add(take.crc);
        // a clearing clears what it found when it looked at each slot
        if (step.clears && surveyedThenDeleted(requests, take.at, take.slot)) mayLose.add(take.crc);
        // as for a take recorded between steps: the store cannot know of it until it reads the
        // slot, and the rows show it once a write of the program touched the slot after it
        const kept = (await getSampleData(world.serial, take.slot))?.checksum ?? null;
        world.stale.set(take.slot, (world.stale.get(take.slot) ?? new Set()).add(kept));
        if (!wroteSlotSince(requests, take.at, take.slot)) world.dirty.add(take.slot);
      }
      const unseen = unseenWrites(
        world,
        written,
        seenAtStart,
        (crc) => step.readsDevice === true || mayLose.has(crc),
        take,
      );
      if (unseen.length > 0) throw new Error(unseen.join('; '));
      await checkWorld(world, written, mayLose);
      noteTakes(world, `written by step ${i} (${step.name})`);
      // a preview worked out again (loaded, or read after a write) is what the user reviews now
      const preview = world.backup.getState().restorePreview;
      if (preview !== world.reviewedPreview) {
        world.reviewedPreview = preview;
        world.restoreReviewed = preview ? deviceTakes(world) : null;
      }
    } catch (error) {
      const tail = world.log.slice(-LOG_TAIL).join('\n  ');
      throw new Error(
        `Model run of the ${model} failed at step ${i} (${where}) with seed ${seed}: ${error instanceof Error ? error.message : String(error)}\n  ${tail}\nRun it again with DEVICE_MODEL_SEED=${seed} DEVICE_MODEL_STEPS=${i + 1}.`,
        { cause: error },
      );
    }
  }
  return { ran, records, inStep: inStepCount };
}
