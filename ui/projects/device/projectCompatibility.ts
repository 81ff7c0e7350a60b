// Whether a library project suits the device it is about to be pushed to: what its pads use
// that the target model lacks, as the model table says.
import { getModelSpec, resolveModelFromCandidates, type DeviceModelId } from '../../device';
import type { LibraryProjectMetadata } from '../../library';

export interface ProjectCompatibility {
  compatible: boolean;
  warning: boolean;
  message?: string;
  incompatibleFeatures?: string[];
}

const plural = (count: number, word: string) => `${count} ${word} ${count === 1 ? 'pad' : 'pads'}`;

export function checkProjectCompatibility(
  record: Pick<LibraryProjectMetadata, 'sourceDeviceModel' | 'tags' | 'groups'>,
  targetModel: DeviceModelId,
): ProjectCompatibility {
  const source = record.sourceDeviceModel ?? resolveModelFromCandidates(null, record.tags ?? []);
  if (!source || source === targetModel) return { compatible: true, warning: false };
  const target = getModelSpec(targetModel);
  const lacksSynth = !target.supportsSynth;
  const lacksLoops = !target.supportsBpmSyncedLoopPlayMode;
  if (!lacksSynth && !lacksLoops) {
    return {
      compatible: true,
      warning: true,
      message: `This project was created on ${source}. It should work on ${targetModel} but some features may differ.`,
    };
  }
  let synth = 0;
  let loop = 0;
  for (const group of record.groups ?? []) {
    synth += group.padTypes?.synth ?? 0;
    loop += group.padTypes?.loop ?? 0;
  }
  const features = [
    ...(lacksSynth && synth > 0 ? [plural(synth, 'synth')] : []),
    ...(lacksLoops && loop > 0 ? [plural(loop, 'loop')] : []),
  ];
  if (features.length > 0) {
    return {
      compatible: false,
      warning: false,
      message: `This project uses ${features.join(' and ')} which ${targetModel} does not support.`,
      incompatibleFeatures: features,
    };
  }
  return {
    compatible: true,
    warning: true,
    message: `This project was created on ${source}. Pushing to ${targetModel} as a sample-only project.`,
  };
}
