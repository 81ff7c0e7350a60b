// Fuzz target for project decoding: any tar decodes to a model whose fields stay in range, or
// is refused with the tar reader's error or a member decoder's "Invalid ..." text.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { GROUP_LETTERS, PADS_PER_GROUP } from './projectModel';
import { decodeProject } from './projectCodec';
import { TarReadError } from './tarContainer';
import { tarSeeds } from './tarContainer.fuzz';

function expectedRefusal(error: unknown): boolean {
  return (
    error instanceof TarReadError ||
    (error instanceof Error && /^Invalid \w+ file size/.test(error.message))
  );
}

export const fuzzTarget: FuzzTarget = {
  name: 'project-decode',
  seeds: tarSeeds,
  async check(input) {
    let model;
    try {
      model = await decodeProject(input, 'fuzz');
    } catch (error) {
      if (expectedRefusal(error)) return;
      throw error;
    }
    for (const group of GROUP_LETTERS) {
      for (const pad of model.groups[group]) {
        if (!(pad.padNumber >= 1 && pad.padNumber <= PADS_PER_GROUP)) {
          throw new Error(`pad number ${pad.padNumber} out of range`);
        }
        if (!(pad.soundId >= 0 && pad.soundId <= 0xffff)) throw new Error('sound id out of range');
        if (pad.bpm !== null && !(Number.isFinite(pad.bpm) && pad.bpm > 0)) {
          throw new Error(`pad tempo ${pad.bpm} kept`);
        }
      }
    }
    const bpm = model.settings.bpm;
    if (!(Number.isFinite(bpm) && bpm >= 0)) throw new Error(`project tempo ${bpm} kept`);
    for (const pattern of model.patterns.values()) {
      if (pattern.events.length * 8 > input.length) throw new Error('more events than bytes');
    }
  },
};
