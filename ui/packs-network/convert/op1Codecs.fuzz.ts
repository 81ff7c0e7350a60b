// Property fuzz target: OP-1 kits and sampler patches through detection, reading,
// conforming and writing.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { checkImportConversion, seedAiff } from './testing/fuzzChecks';

export const fuzzTarget: FuzzTarget = {
  name: 'op1',
  seeds: () => [
    seedAiff(300, 44100, { type: 'sampler', name: 'keys', base_freq: 261.63 }),
    seedAiff(400, 44100, {
      type: 'drum',
      start: [0, 405798 * 2],
      end: [405798 * 2, 405798 * 4],
      playmode: [28672, 12288],
    }),
  ],
  check: checkImportConversion,
};
