// The one table of the supported device models: what differs between them (records, play
// modes, slot banks, memory, what a converted patch must be), how to tell the model from a
// greeting's product text, a SKU or a port name, and the names, picture, colour and outside
// ids every screen and service uses for it. The id types are read from the rows, and texts
// naming which models can do something are made from them (`modelsNamed`).
export type UploadPlaymode = 'oneshot' | 'key' | 'loop' | 'legato';

/** A bank of sample slots as the device groups them (the file manager's tabs). */
export interface SlotBank {
  name: string;
  start: number;
  end: number;
  /** Factory sounds the device will not let be written or deleted. */
  rom: boolean;
}

/** What a converted patch must be for the model: rates, channels, length and zones. */
export interface DeviceAudioProfile {
  sampleRate: number;
  maxSampleRate?: number;
  selectableRates?: readonly number[];
  channels: 1 | 2 | 'either';
  bitDepth: number;
  maxDurationSec: number;
  aggregateDurationCap?: boolean;
  maxRegions: number;
  drumKeyBase?: number;
  requireContiguousZones?: boolean;
  guardSilenceMs?: number;
}

/** A run of numbers the device gives one kind of thing (its sound slots, its projects). */
export interface NumberRange {
  first: number;
  last: number;
}

/** What the device's storage is assumed to hold for sounds until it reports its own figures. */
export interface SoundMemory {
  /** The space for sounds a unit of the model has, in MiB. */
  estimateMib: number;
  /** Firmware from this version on frees more of it (`mib` in all). */
  laterFirmware: { from: string; mib: number } | null;
}

/**
 * What the device keeps in a sound's record, and the values it takes for each key. A value
 * outside these is one the device answers with "value out of range" (or, for a play mode,
 * "unknown playmode"), so a job checks against them before its first write.
 */
export interface SoundValues {
  channels: readonly number[];
  /** The sample rates the device plays from, in Hz. */
  sampleRates: NumberRange;
  formats: readonly string[];
  /** The longest name the device keeps, in characters. */
  nameLength: number;
  rootNote: NumberRange;
  pitch: NumberRange;
  pan: NumberRange;
  amplitude: NumberRange;
  envelope: NumberRange;
  timeModes: readonly string[];
  sampleModes: readonly string[];
  /** The highest tempo a sound may carry ("sound.bpm", above 0). */
  bpmMax: number;
}

/** One row of the table; the id texts are the row's own, the types below are read from them. */
interface ModelRow<
  Model extends string = string,
  Share extends string = string,
  Firmware extends string = string,
  Picture extends string = string,
> {
  model: Model;
  sku: string;
  /** The family name of sentences such as "Upload to your Riddim". */
  displayName: string;
  /** Lower-case texts that name this model where they stand as a whole word in a name. */
  nameFragments: readonly string[];
  /** The model's drawing, `device/assets/device-<picture>.svg`, rendered beside it as a PNG. */
  picture: Picture;
  /** A filled badge colour dark enough for white text (4.5:1 or more) in both schemes. */
  badgeColor: string;
  /** The device type of the maker's firmware page. */
  firmwareType: Firmware;
  /** The sharing service's device id (sent and received as this exact text). */
  shareId: Share;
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
  /** The sound slots the device has ("001.pcm" to "999.pcm"). */
  sampleSlots: NumberRange;
  /** The project numbers the device has (its "projects" folders "01" to "09"). */
  projectNumbers: NumberRange;
  /** What a sound's record may hold on this model. */
  soundValues: SoundValues;
  /** The space for sounds to assume until the device reports it. */
  soundMemory: SoundMemory;
  /** The banks its sample slots are grouped in. */
  slotBanks: readonly SlotBank[];
  /** The memory sizes units of the model are sold with, in MB, when there are several. */
  memoryVariantsMb: readonly number[] | null;
  /** What another sampler's patch is converted into for it: one multisample, or WAV files. */
  patchFormat: 'tnge-multisample' | 'wav-bundle';
  audioProfile: DeviceAudioProfile;
}

const bank = (name: string, start: number, end: number, rom = false): SlotBank => ({
  name,
  start,
  end,
  rom,
});

/** The banks of a model without banks of its own, and of a device whose model is not known. */
export const STANDARD_SLOT_BANKS: readonly SlotBank[] = [
  bank('KICK', 1, 99),
  bank('SNARE', 100, 199),
  bank('CYMB', 200, 299),
  bank('PERC', 300, 399),
  bank('BASS', 400, 499),
  bank('MELOD', 500, 599),
  bank('LOOP', 600, 699),
  bank('USER 1', 700, 799),
  bank('USER 2', 800, 899),
  bank('SFX', 900, 999),
];

const MEDIEVAL_SLOT_BANKS: readonly SlotBank[] = [
  bank('PERX', 1, 69, true),
  bank('PHRASI', 70, 114, true),
  bank('INSTRUM', 115, 127, true),
  bank('SOLUS', 128, 155, true),
  bank('SONUM', 156, 220, true),
  bank('APERTO 1', 221, 399),
  bank('APERTO 2', 400, 549),
  bank('APERTO 3', 550, 649),
  bank('APERTO 4', 650, 749),
  bank('APERTO 5', 750, 999),
];

/** The slots every supported model has, and a device of a model the table does not know. */
const SLOTS: NumberRange = { first: 1, last: 999 };
const PROJECTS: NumberRange = { first: 1, last: 9 };

/** What every supported model keeps in a sound's record; the play modes are each row's own. */
const SOUND_VALUES: SoundValues = {
  channels: [1, 2],
  sampleRates: { first: 8000, last: 192_000 },
  formats: ['s16', 's24', 'float'],
  nameLength: 16,
  rootNote: { first: 0, last: 127 },
  pitch: { first: -48, last: 48 },
  pan: { first: -100, last: 100 },
  amplitude: { first: 0, last: 127 },
  envelope: { first: 0, last: 255 },
  timeModes: ['off', 'bpm', 'bar'],
  sampleModes: ['single', 'multi'],
  bpmMax: 999,
};

/** Firmware 1.0.5 on frees 2 MiB more for sounds. */
const SOUND_MEMORY: SoundMemory = { estimateMib: 120, laterFirmware: { from: '1.0.5', mib: 122 } };

/** The rates the devices record at (HI, MID, LO). */
const RECORDING_RATES = [26250, 32000, 46875] as const;

/** What every model's converted patch is: 16-bit at the devices' own rate, eight zones. */
const DEVICE_AUDIO = {
  sampleRate: 46875,
  maxSampleRate: 46875,
  channels: 'either',
  bitDepth: 16,
  maxRegions: 8,
} as const;

const ROWS = [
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
    sampleSlots: SLOTS,
    projectNumbers: PROJECTS,
    soundValues: SOUND_VALUES,
    soundMemory: SOUND_MEMORY,
    slotBanks: STANDARD_SLOT_BANKS,
    memoryVariantsMb: [64, 128],
    patchFormat: 'wav-bundle',
    audioProfile: { ...DEVICE_AUDIO, selectableRates: RECORDING_RATES, maxDurationSec: 40 },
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
    sampleSlots: SLOTS,
    projectNumbers: PROJECTS,
    soundValues: SOUND_VALUES,
    soundMemory: SOUND_MEMORY,
    slotBanks: MEDIEVAL_SLOT_BANKS,
    memoryVariantsMb: null,
    patchFormat: 'wav-bundle',
    audioProfile: { ...DEVICE_AUDIO, maxDurationSec: 20 },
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
    sampleSlots: SLOTS,
    projectNumbers: PROJECTS,
    soundValues: SOUND_VALUES,
    soundMemory: SOUND_MEMORY,
    slotBanks: STANDARD_SLOT_BANKS,
    memoryVariantsMb: null,
    patchFormat: 'tnge-multisample',
    audioProfile: {
      ...DEVICE_AUDIO,
      selectableRates: RECORDING_RATES,
      maxDurationSec: 40,
      requireContiguousZones: true,
      guardSilenceMs: 20,
    },
  },
] as const satisfies readonly ModelRow[];

type Row = (typeof ROWS)[number];
export type DeviceModelId = Row['model'];
/** The sharing service's device id (sent and received as these exact texts). */
export type ShareDeviceId = Row['shareId'];
/** The maker's firmware page's device type (part of the page address). */
export type FirmwareDeviceType = Row['firmwareType'];
/** The key of a model's picture in DEVICE_PICTURES. */
export type DevicePictureKey = Row['picture'];

export type DeviceModelSpec = ModelRow<
  DeviceModelId,
  ShareDeviceId,
  FirmwareDeviceType,
  DevicePictureKey
>;

export const DEVICE_MODEL_SPECS: readonly DeviceModelSpec[] = ROWS;

/** Every model id, in table order. */
export const DEVICE_MODELS = ROWS.map((row) => row.model) as [DeviceModelId, ...DeviceModelId[]];

export const DEFAULT_USER_SAMPLE_SLOT_START = 900;

/** The sound slots of a model, or of a device whose model the table does not know. */
export function sampleSlotsOf(model: DeviceModelId | null | undefined): NumberRange {
  return model ? getModelSpec(model).sampleSlots : SLOTS;
}

/** The project numbers of a model, or of a device whose model the table does not know. */
export function projectNumbersOf(model: DeviceModelId | null | undefined): NumberRange {
  return model ? getModelSpec(model).projectNumbers : PROJECTS;
}

/** The space for sounds to assume for a model, or for one the table does not know. */
export function soundMemoryOf(model: DeviceModelId | null | undefined): SoundMemory {
  return model ? getModelSpec(model).soundMemory : SOUND_MEMORY;
}

/**
 * The highest sound slot of any model: the one name for the slot ceiling where no model is
 * at hand (a file's slot numbers before its device is known, the slot pickers' bounds).
 */
export const MAX_SAMPLE_SLOT = Math.max(...ROWS.map((row) => row.sampleSlots.last));
/** The lowest sound slot of any model. */
export const MIN_SAMPLE_SLOT = Math.min(...ROWS.map((row) => row.sampleSlots.first));

/** Whether `slot` is a sound slot of the model (of any model when none is given). */
export function isSampleSlot(slot: number, model?: DeviceModelId | null): boolean {
  const { first, last } = model
    ? sampleSlotsOf(model)
    : { first: MIN_SAMPLE_SLOT, last: MAX_SAMPLE_SLOT };
  return Number.isInteger(slot) && slot >= first && slot <= last;
}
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

export function isDeviceModelId(text: string): text is DeviceModelId {
  return (DEVICE_MODELS as readonly string[]).includes(text);
}

/**
 * The models with a trait, named for a sentence: "EP-40", "EP-1320 and EP-40", or with
 * `or`, "EP-133 or EP-1320". Texts that name which devices can do something read it here,
 * so a new row of the table changes them with it.
 */
export function modelsNamed(
  has: (spec: DeviceModelSpec) => boolean,
  conjunction: 'and' | 'or' = 'and',
): string {
  const names = DEVICE_MODEL_SPECS.filter(has).map((s) => s.model);
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} ${conjunction} ${names.at(-1)}`;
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
  // "— that is an EP-40 feature", naming the models that have it; nothing when none has.
  const featureOf = (has: (spec: DeviceModelSpec) => boolean) => {
    const models = modelsNamed(has);
    return models ? ` — that is an ${models} feature` : '';
  };
  if (isMultisample && !traits.supportsTnge) {
    return {
      kind: 'multisample',
      reason: `${name} does not support multisamples${featureOf((s) => s.supportsTnge)}.`,
    };
  }
  const modes = (spec: DeviceModelSpec) => spec.supportedUploadPlaymodes as readonly string[];
  if (playmode && !modes(traits).includes(playmode)) {
    return {
      kind: 'playmode',
      reason: `${name} does not support ${playmodeLabel(playmode)} mode${featureOf((s) => modes(s).includes(playmode))}.`,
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
