// Seeded random sequences of device operations, with takes recorded on the device between them
// and at random requests inside them, on each of the three models: after every step the sample
// store holds what the device holds and no take the device held is lost (but one recorded at the
// very request that deletes or replaces its slot, which no write can guard). `make test` runs a few hundred steps per model; `make
// fuzz-device-model` runs longer ones with fresh seeds (DEVICE_MODEL_STEPS, DEVICE_MODEL_SEED).
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { closeRecycleBin, deleteSampleCacheDatabase } from '../../device';
import type { EmulatedModel } from '../../testing/device-emulator';
import { runModel } from './modelRun';
import { STEPS } from './modelSteps';

const STEPS_PER_MODEL = Number(process.env.DEVICE_MODEL_STEPS ?? 300);
const SEED = Number(process.env.DEVICE_MODEL_SEED ?? 20261225);
const MODELS: EmulatedModel[] = ['EP-133', 'EP-1320', 'EP-40'];

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

describe.each(MODELS)('%s, a seeded run of device operations', (model) => {
  it(`keeps the store equal to the device and every take, over ${STEPS_PER_MODEL} steps`, async () => {
    const seed = SEED + MODELS.indexOf(model);
    const { ran, records, inStep } = await runModel(model, seed, STEPS_PER_MODEL);
    // the run reached the operations it is about, and the device was recorded on
    if (STEPS_PER_MODEL >= 200) {
      for (const step of STEPS) expect(ran.get(step.name) ?? 0, step.name).toBeGreaterThan(0);
      expect(records).toBeGreaterThan(STEPS_PER_MODEL / 10);
      // and recorded on inside the steps, inside the writes too
      expect(inStep.all).toBeGreaterThan(STEPS_PER_MODEL / 5);
      expect(inStep.insideWrites).toBeGreaterThan(STEPS_PER_MODEL / 50);
    }
  }, 600_000);
});
