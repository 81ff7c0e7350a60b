// Property fuzz target: SFZ archives through detection, reading, conforming and writing.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { checkImportConversion, seedWav, seedZip } from './testing/fuzzChecks';

export const fuzzTarget: FuzzTarget = {
  name: 'sfz',
  seeds: () => [
    seedZip({
      'kit/kit.sfz':
        '<group> loop_mode=loop_continuous\n<region> sample=a.wav lokey=c4 hikey=e4 ' +
        'pitch_keycenter=d4 loop_start=10 loop_end=90\n<region> sample=../b.wav key=70\n',
      'kit/a.wav': seedWav(120, 48000),
      'b.wav': seedWav(80, 44100, 2),
    }),
    seedZip({ 'one.sfz': '<region> sample=one.wav', 'one.wav': seedWav(60, 22050) }),
  ],
  check: checkImportConversion,
};
