// Property fuzz target: TNGE multisamples read by the conversion's codec, fitted to the
// EP-40 and written again, plus the audio core's reading of the same bytes.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { extractWavDataChunk, readTngeMetadata } from '../../audio';
import { conformPatchToDevice } from './conformPatch';
import { tngeMultisampleCodec } from './tngeMultisample';
import { checkDeviceFile } from './testing/fuzzChecks';
import { detachedRegion, linearResampler, makeAsset, patchOf } from './testing/fixtures';
import { readerWork, resetReaderWork } from './readerWork';

function seed(zones: number): Uint8Array {
  const regions = Array.from({ length: zones }, (_, i) =>
    detachedRegion(i, makeAsset(1 + (i % 2), 60 + 10 * i, 46875), {
      rootNote: 60 + i,
      loKey: 60 + i,
      hiKey: 60 + i,
      loop: { start: 5, end: 40, enabled: true },
    }),
  );
  const written = tngeMultisampleCodec.serialise!(patchOf(regions), 'EP-40');
  if (!written.ok) throw new Error(written.errors.join(', '));
  return written.value;
}

export const fuzzTarget: FuzzTarget = {
  name: 'tnge',
  seeds: () => [seed(3), seed(1)],
  async check(input) {
    resetReaderWork();
    await readTngeMetadata(input);
    const data = extractWavDataChunk(input);
    if (data && data.offset + data.size > input.length) throw new Error('data view past the file');
    const patch = tngeMultisampleCodec.parse!(input);
    if (readerWork.samplesDecoded > input.length) {
      throw new Error(`decoded ${readerWork.samplesDecoded} samples from ${input.length} bytes`);
    }
    if (!patch.ok) return;
    const fitted = await conformPatchToDevice(patch.value, 'EP-40', linearResampler());
    const written = tngeMultisampleCodec.serialise!(fitted.patch, 'EP-40');
    if (written.ok) checkDeviceFile(written.value);
  },
};
