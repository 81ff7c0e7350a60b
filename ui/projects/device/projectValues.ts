// What a library project's sounds hold against what the connected model takes: the one check a
// push and a set load make before their first write.
import { checkJobValues, refusalsText, type DeviceModelId, type JobEntry } from '../../device';
import type { LibraryProject } from '../../library';
import { readSampleWav, uploadMetadata } from './sampleUpload';

/** Each sound of the project as the push would write it, named by its slot and the project. */
function projectEntries(
  record: Pick<LibraryProject, 'name' | 'samples'>,
  project?: number,
): JobEntry[] {
  const entries: JobEntry[] = (record.samples ?? []).map((sample) => {
    const audio = readSampleWav(sample.wavData);
    const name = sample.name || `sample_${sample.soundId}`;
    return {
      label: `sound ${sample.soundId} of “${record.name}”`,
      slot: sample.soundId,
      record: audio ? uploadMetadata(audio, name, sample.metadata) : (sample.metadata ?? null),
    };
  });
  if (project !== undefined) entries.push({ label: `“${record.name}”`, project });
  return entries;
}

/**
 * Why the model cannot take these projects, naming each sound and value; null when it can. A
 * push or a set load that gets a reason writes nothing.
 */
export function projectValuesRefusal(
  projects: ReadonlyArray<{ record: Pick<LibraryProject, 'name' | 'samples'>; project?: number }>,
  model: DeviceModelId | null | undefined,
): string | null {
  const check = checkJobValues(
    model,
    projects.flatMap(({ record, project }) => projectEntries(record, project)),
  );
  return check.ok ? null : `Nothing was written to the device: ${refusalsText(check.refused)}.`;
}
