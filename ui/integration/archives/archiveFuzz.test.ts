// Each archive reader's fuzz target over its seeds and a few hundred seeded mutations: every
// property holds and every refusal is a clean one.
import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { fuzzTarget as boundedZip } from '../../core/archives/boundedZip.fuzz';
import { fuzzTarget as zipDirectory } from '../../core/archives/boundedZipDirectory.fuzz';
import { packZip } from '../../packs-network/testing/fuzzTargets';
import { backupArchive, projectDecode, projectTar } from '../../project-codec/testing/fuzzTargets';
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { mutationsOf } from '../../testing/archives/seededMutations';

const targets: FuzzTarget[] = [
  boundedZip,
  zipDirectory,
  projectTar,
  projectDecode,
  backupArchive,
  packZip,
];

describe.each(targets.map((target) => [target.name, target] as const))('%s', (_, target) => {
  it('keeps its properties on its seeds', async () => {
    const seeds = target.seeds();
    expect(seeds.length).toBeGreaterThan(0);
    for (const seed of seeds) await target.check(seed);
  });

  it('keeps its properties on 300 seeded mutations', async () => {
    const failures: string[] = [];
    for (const [index, input] of mutationsOf(target.seeds(), 300).entries()) {
      try {
        await target.check(input);
      } catch (error) {
        failures.push(`mutation ${index}: ${error instanceof Error ? error.message : error}`);
      }
    }
    expect(failures).toEqual([]);
  });
});
