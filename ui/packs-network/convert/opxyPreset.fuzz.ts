// Property fuzz target: OP-XY presets through detection, reading, conforming and writing.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { checkImportConversion, seedWav, seedZip } from './testing/fuzzChecks';

const preset = (type: string, regions: unknown[]) =>
  JSON.stringify({ platform: 'OP-XY', type, name: 'x', regions });

export const fuzzTarget: FuzzTarget = {
  name: 'opxy',
  seeds: () => [
    seedZip({
      'patch.json': preset('multisampler', [
        { sample: 'a.wav', lokey: 48, hikey: 59, 'pitch.keycenter': 52 },
        { sample: 's/b.wav', lokey: 60, 'loop.start': 5, 'loop.end': 50, 'loop.enabled': true },
      ]),
      'a.wav': seedWav(100, 44100),
      's/b.wav': seedWav(70, 48000, 2),
    }),
    seedZip({
      'patch.json': preset('drum', [{ sample: 'k.wav', lokey: 55, playmode: 'loop' }]),
      'k.wav': seedWav(40, 46875),
    }),
  ],
  check: checkImportConversion,
};
