// The one table of the supported device models: what differs between them, how to tell the
// model from a greeting's product text, a SKU or a port name, and the names, picture, colour
// and outside ids every screen and service uses for it.
export const DEVICE_MODELS = ['EP-133', 'EP-1320', 'EP-40'] as const;
export type DeviceModelId = (typeof DEVICE_MODELS)[number];

/** The sharing service's device id (sent and received as these exact texts). */
export type ShareDeviceId = 'ep-133' | 'ep-1320' | 'ep-40';
/** The maker's firmware page's device type (part of the page address). */
export type FirmwareDeviceType = 'ep-40' | 'ep-133' | 'ep-1320';
/** The key of a model's picture in DEVICE_PICTURES. */
export type DevicePictureKey = 'ep133' | 'ep1320' | 'ep40';

export type UploadPlaymode = 'oneshot' | 'key' | 'loop' | 'legato';

export interface DeviceModelSpec {
  model: DeviceModelId;
  sku: string;
  /** The family name of sentences such as "Upload to your Riddim". */
  displayName: string;
  /** Lower-case texts that name this model where they stand as a whole word in a name. */
  nameFragments: readonly string[];
  picture: DevicePictureKey;
  /** A filled badge colour dark enough for white text (4.5:1 or more) in both schemes. */
  badgeColor: string;
  /** The device type of the maker's firmware page. */
  firmwareType: FirmwareDeviceType;
  shareId: ShareDeviceId;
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
    sku: 'TE032AS001',
    displayName: 'K.O. II',
    nameFragments: ['ep-133', 'ep133', 'k.o', 'ko ii', 'ko-ii'],
    picture: 'ep133',
    badgeColor: 'gray.7',
    firmwareType: 'ep-133',
    shareId: 'ep-133',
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
    sku: 'TE032AS005',
    displayName: 'Medieval',
    nameFragments: ['ep-1320', 'ep1320', 'medieval'],
    picture: 'ep1320',
    badgeColor: 'violet.9',
    firmwareType: 'ep-1320',
    shareId: 'ep-1320',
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
    sku: 'TE032AS006',
    displayName: 'Riddim',
    nameFragments: ['ep-40', 'ep40', 'riddim'],
    picture: 'ep40',
    badgeColor: '#A34200',
    firmwareType: 'ep-40',
    shareId: 'ep-40',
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

export const MODEL_SKUS = Object.fromEntries(
  DEVICE_MODEL_SPECS.map((s) => [s.model, s.sku]),
) as Record<DeviceModelId, string>;

const isLetterOrDigit = (char: string | undefined) => !!char && /[\p{L}\p{N}]/u.test(char);

/**
 * Whether `fragment` stands in `text` as a whole word: at every place it occurs, the characters
 * around it may be anything but letters and digits. "K.O. II" names the EP-133 and "Rack.Out"
 * does not; "EP-4000" is no EP-40 and "EP-1330" no EP-133.
 */
export function containsWord(text: string, fragment: string): boolean {
  for (let at = text.indexOf(fragment); at >= 0; at = text.indexOf(fragment, at + 1)) {
    if (!isLetterOrDigit(text[at - 1]) && !isLetterOrDigit(text[at + fragment.length])) return true;
  }
  return false;
}

/** The row a text names: a SKU exactly, else the first row with a fragment in it as a word. */
export function resolveModelSpec(text: string | null | undefined): DeviceModelSpec | null {
  const lower = (text ?? '').trim().toLowerCase();
  if (lower === '') return null;
  const bySku = DEVICE_MODEL_SPECS.find((s) => s.sku.toLowerCase() === lower);
  if (bySku) return bySku;
  return (
    DEVICE_MODEL_SPECS.find((s) => s.nameFragments.some((f) => containsWord(lower, f))) ?? null
  );
}

export function resolveDeviceModel(text: string | null | undefined): DeviceModelId | null {
  return resolveModelSpec(text)?.model ?? null;
}

export function getModelSpec(model: DeviceModelId): DeviceModelSpec {
  return DEVICE_MODEL_SPECS.find((s) => s.model === model) as DeviceModelSpec;
}

export function isModelIdText(text: string | null | undefined): boolean {
  const lower = (text ?? '').trim().toLowerCase();
  return DEVICE_MODEL_SPECS.some((s) => {
    const id = s.model.toLowerCase();
    return lower === id || lower === id.replace('-', '');
  });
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
