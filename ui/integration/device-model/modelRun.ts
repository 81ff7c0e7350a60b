// One model run: a seeded sequence of the program's device operations on one emulated model,
// takes recorded on the device at random points between them, every invariant checked after
// each step. A failure names the seed, the step and the steps before it, so it can be run again.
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
import { buildWorld, settled, type World } from './modelRig';
import { recordOnDevice, STEPS, type Step } from './modelSteps';

/** Chance, before each step, that the musician records a take on the device (at most two). */
const RECORD_CHANCE = 0.3;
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
  let records = 0;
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
      for (let tries = 0; !(await step.run(world)) && tries < 20; tries++) step = drawStep(world);
      where = step.name;
      world.log.push(`${i}: ${step.name}`);
      ran.set(step.name, (ran.get(step.name) ?? 0) + 1);
      await settled(world);
      const written = slotsWritten(world.session.emulator.requests.slice(before));
      for (const slot of written) world.dirty.delete(slot);
      // a clearing destroys what the device held as it began; a restore what the user reviewed
      const mayLose = step.clears
        ? atStart
        : step.name === 'restore the loaded backup' && world.restoreReviewed
          ? world.restoreReviewed
          : new Set<number>();
      const unseen = unseenWrites(
        world,
        written,
        seenAtStart,
        (take) => step.readsDevice === true || mayLose.has(take),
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
  return { ran, records };
}
