// What differs between the three supported devices, and how to tell the model from a
// greeting's product text, a SKU or a port name.

export const DEVICE_MODELS = ['EP-133', 'EP-1320', 'EP-40'] as const;
export type DeviceModelId = (typeof DEVICE_MODELS)[number];

export const MODEL_SKUS: Record<DeviceModelId, string> = {
  'EP-133': 'TE032AS001',
  'EP-1320': 'TE032AS005',
  'EP-40': 'TE032AS006',
};

export type UploadPlaymode = 'oneshot' | 'key' | 'loop' | 'legato';

export interface DeviceModelSpec {
  model: DeviceModelId;
  sku: string;
  displayName: string;
  /** Pad record sizes the model's projects may carry. */
  padBlockSizes: readonly number[];
  padWriteSize: number;
  settingsWriteLength: number;
  patternHeaderSize: number;
  fxSettingsLength: number;
  fxParamCount: number;
  effectType7: string | null;
  supportsSynth: boolean;
  supportsTnge: boolean;
  supportsBpmSyncedLoopPlayMode: boolean;
  supportedUploadPlaymodes: readonly UploadPlaymode[];
  supportsSampleTimeModeWrite: boolean;
  factorySoundIdMax: number | null;
  userSampleSlotStart: number;
  romLockedFactory: boolean;
}

export const DEVICE_MODEL_SPECS: readonly DeviceModelSpec[] = [
  {
    model: 'EP-133',
    sku: MODEL_SKUS['EP-133'],
    displayName: 'K.O. II',
    padBlockSizes: [26, 27],
    padWriteSize: 27,
    settingsWriteLength: 222,
    patternHeaderSize: 4,
    fxSettingsLength: 144,
    fxParamCount: 34,
    effectType7: null,
    supportsSynth: false,
    supportsTnge: false,
    supportsBpmSyncedLoopPlayMode: false,
    supportedUploadPlaymodes: ['oneshot', 'key'],
    supportsSampleTimeModeWrite: false,
    factorySoundIdMax: null,
    userSampleSlotStart: 900,
    romLockedFactory: false,
  },
  {
    model: 'EP-1320',
    sku: MODEL_SKUS['EP-1320'],
    displayName: 'Medieval',
    padBlockSizes: [26, 27],
    padWriteSize: 27,
    settingsWriteLength: 220,
    patternHeaderSize: 4,
    fxSettingsLength: 144,
    fxParamCount: 34,
    effectType7: 'DIM',
    supportsSynth: false,
    supportsTnge: true,
    supportsBpmSyncedLoopPlayMode: false,
    supportedUploadPlaymodes: ['oneshot', 'key'],
    supportsSampleTimeModeWrite: false,
    factorySoundIdMax: 220,
    userSampleSlotStart: 221,
    romLockedFactory: true,
  },
  {
    model: 'EP-40',
    sku: MODEL_SKUS['EP-40'],
    displayName: 'Riddim',
    padBlockSizes: [29],
    padWriteSize: 29,
    settingsWriteLength: 222,
    patternHeaderSize: 6,
    fxSettingsLength: 160,
    fxParamCount: 36,
    effectType7: 'PHA',
    supportsSynth: true,
    supportsTnge: true,
    supportsBpmSyncedLoopPlayMode: true,
    supportedUploadPlaymodes: ['oneshot', 'key', 'loop', 'legato'],
    supportsSampleTimeModeWrite: true,
    factorySoundIdMax: 898,
    userSampleSlotStart: 900,
    romLockedFactory: false,
  },
];

export const DEFAULT_USER_SAMPLE_SLOT_START = 900;
export const MAX_SAMPLE_SLOT = 999;
export const FIRST_SYNTH_SOUND_ID = 1000;

// EP-1320 is tested before EP-133 because "ep-1320" contains "ep-133".
const NAME_FRAGMENTS: ReadonlyArray<[DeviceModelId, readonly string[]]> = [
  ['EP-1320', ['ep-1320', 'ep1320', 'medieval']],
  ['EP-133', ['ep-133', 'ep133', 'k.o', 'ko ii', 'ko-ii']],
  ['EP-40', ['ep-40', 'ep40', 'riddim']],
];

export function resolveDeviceModel(text: string | null | undefined): DeviceModelId | null {
  const lower = (text ?? '').trim().toLowerCase();
  if (lower === '') return null;
  for (const model of DEVICE_MODELS) if (MODEL_SKUS[model].toLowerCase() === lower) return model;
  for (const [model, fragments] of NAME_FRAGMENTS) {
    if (fragments.some((f) => lower.includes(f))) return model;
  }
  return null;
}

export function getModelSpec(model: DeviceModelId): DeviceModelSpec {
  return DEVICE_MODEL_SPECS.find((s) => s.model === model) as DeviceModelSpec;
}

export function isModelIdText(text: string | null | undefined): boolean {
  return /^ep-?(40|133|1320)$/i.test((text ?? '').trim());
}

export function resolveModelFromCandidates(
  primary: string | null | undefined,
  candidates: ReadonlyArray<string | null | undefined>,
): DeviceModelId | null {
  const fromPrimary = resolveDeviceModel(primary);
  if (fromPrimary) return fromPrimary;
  const candidate = candidates.find((c) => isModelIdText(c));
  return candidate ? resolveDeviceModel(candidate) : null;
}

export function isSynthSoundId(soundId: number): boolean {
  return soundId >= FIRST_SYNTH_SOUND_ID;
}

/** The highest read-only factory slot of a model (0 where every slot can be written). */
export function readOnlySlotMax(model: DeviceModelId | null | undefined): number {
  if (!model) return 0;
  const traits = getModelSpec(model);
  return traits.romLockedFactory ? (traits.factorySoundIdMax ?? 0) : 0;
}

export function isRomLockedFactorySound(
  modelText: string | null | undefined,
  soundId: number,
): boolean {
  return soundId >= 1 && soundId <= readOnlySlotMax(resolveDeviceModel(modelText));
}

function playmodeLabel(mode: string): string {
  if (mode === 'loop') return 'Loop';
  if (mode === 'legato') return 'Legato';
  return mode;
}

/** Why an upload does not suit the device, and what the model lacks. */
export interface UploadIncompatibility {
  /** "multisample" when the model takes no multisamples, "playmode" when not this play mode. */
  kind: 'multisample' | 'playmode';
  /** The refusal without its remedy, e.g. "The K.O. II (EP-133) does not support ... feature." */
  reason: string;
}

/** Why this upload does not suit the device, or null when it does (or the model is unknown). */
export function uploadIncompatibility(
  product: string | null | undefined,
  playmode: string | null | undefined,
  isMultisample: boolean,
): UploadIncompatibility | null {
  const model = resolveDeviceModel(product);
  if (!model) return null;
  const traits = getModelSpec(model);
  const name = `The ${traits.displayName} (${traits.model})`;
  if (isMultisample && !traits.supportsTnge) {
    return {
      kind: 'multisample',
      reason: `${name} does not support multisamples — that is an EP-40 feature.`,
    };
  }
  if (playmode && !(traits.supportedUploadPlaymodes as readonly string[]).includes(playmode)) {
    return {
      kind: 'playmode',
      reason: `${name} does not support ${playmodeLabel(playmode)} mode — that is an EP-40 feature.`,
    };
  }
  return null;
}

/** A message telling why this upload does not suit the device, or null when it does (or the model is unknown). */
export function checkUploadCompatibility(
  product: string | null | undefined,
  playmode: string | null | undefined,
  isMultisample: boolean,
): string | null {
  const found = uploadIncompatibility(product, playmode, isMultisample);
  if (!found) return null;
  return found.kind === 'multisample'
    ? `${found.reason} Export as a ZIP instead.`
    : `${found.reason} Use One-shot or Key mode for this device, or export as a ZIP.`;
}
