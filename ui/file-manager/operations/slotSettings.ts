// A slot's own sound settings (root note, play mode, envelope, time mode) as the write-back keeps
// them: what is captured when a sound goes to the batch processor and the metadata written when
// the processed sound comes back (the edits it carries are reckoned in core's hand-offs).
import {
  getModelSpec,
  mergeUploadMetadata,
  resolveDeviceModel,
  isPartialMetadata,
  type SampleMetadata,
  type UploadAudioFields,
} from '../../device';
import { isLoopOrMultiRegion } from './optimise';

export type SlotSettings = Pick<
  SampleMetadata,
  | 'sound.rootnote'
  | 'sound.playmode'
  | 'envelope.attack'
  | 'envelope.release'
  | 'time.mode'
  | 'sound.bpm'
>;

export type SettingsSource = 'device' | 'listing';
export type WriteBackPlacement = 'overwrite' | 'free_slots';

const DEFAULT_RELEASE: Record<string, number> = { oneshot: 255, key: 15, legato: 64, loop: 15 };

// Keys that show the listing's metadata was really read (a bare listing entry has none of them).
const LISTING_EVIDENCE = [
  'sound.loopstart',
  'sound.loopend',
  'regions',
  'sample.mode',
  'samplemode',
  'sound.playmode',
];

interface WriteAbilities {
  playmodes: readonly string[];
  timeMode: boolean;
}

/** What the connected model accepts on upload; an unknown model gets the safe common subset. */
export function writeAbilities(product: string | null | undefined): WriteAbilities {
  const model = resolveDeviceModel(product);
  if (!model) return { playmodes: ['oneshot', 'key'], timeMode: false };
  const traits = getModelSpec(model);
  return {
    playmodes: traits.supportedUploadPlaymodes,
    timeMode: traits.supportsSampleTimeModeWrite,
  };
}

const isIntIn = (value: unknown, min: number, max: number): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;

/** Only the settings the model can take back, with values in range. */
export function sanitiseSlotSettings(
  metadata: SampleMetadata | null | undefined,
  product: string | null | undefined,
): SlotSettings {
  const out: SlotSettings = {};
  if (!metadata) return out;
  const can = writeAbilities(product);
  if (isIntIn(metadata['sound.rootnote'], 0, 127))
    out['sound.rootnote'] = metadata['sound.rootnote'];
  const mode = metadata['sound.playmode'];
  if (typeof mode === 'string' && can.playmodes.includes(mode)) out['sound.playmode'] = mode;
  if (isIntIn(metadata['envelope.attack'], 0, 255))
    out['envelope.attack'] = metadata['envelope.attack'];
  if (isIntIn(metadata['envelope.release'], 0, 255))
    out['envelope.release'] = metadata['envelope.release'];
  else if (out['sound.playmode'] && DEFAULT_RELEASE[out['sound.playmode']] != null)
    out['envelope.release'] = DEFAULT_RELEASE[out['sound.playmode']];
  const bpm = metadata['sound.bpm'];
  if (
    can.timeMode &&
    metadata['time.mode'] === 'bpm' &&
    typeof bpm === 'number' &&
    Number.isFinite(bpm) &&
    bpm > 0
  ) {
    out['time.mode'] = 'bpm';
    out['sound.bpm'] = bpm;
  }
  return out;
}

/**
 * The settings to carry through the batch processor, or null when the metadata cannot tell
 * them (missing, salvaged from damaged JSON, or a listing entry whose details were never read).
 */
export function captureSlotSettings(
  metadata: SampleMetadata | null | undefined,
  product: string | null | undefined,
  source: SettingsSource,
  isLooped: (metadata: SampleMetadata) => boolean = isLoopOrMultiRegion,
): { slotSettings: SlotSettings; slotLooped: boolean } | null {
  if (!metadata || Object.keys(metadata).length === 0 || isPartialMetadata(metadata)) return null;
  if (source === 'listing' && !LISTING_EVIDENCE.some((key) => key in metadata)) return null;
  return { slotSettings: sanitiseSlotSettings(metadata, product), slotLooped: isLooped(metadata) };
}

export interface WriteBackMetadataInput {
  placement: WriteBackPlacement;
  /** Name, channels, rate and format of the processed audio. */
  core: UploadAudioFields;
  product: string | null | undefined;
  /** The origin slot's own settings ("overwrite"). */
  slotMetadata?: SampleMetadata | null;
  /** The device keys the user's edits changed ("overwrite"). */
  edits?: SampleMetadata | null;
  /** The processed file's own sound parameters ("free_slots"). */
  soundParameters?: SampleMetadata | null;
}

/**
 * The metadata a write-back writes. Over its origin the slot keeps its own settings with the
 * user's edits on top; into a free slot the processed file's parameters are used. A play mode
 * the model cannot take is dropped and returned, so the user can be told.
 */
export function buildWriteBackMetadata(input: WriteBackMetadataInput): {
  metadata: SampleMetadata;
  droppedPlaymode: string | null;
} {
  const can = writeAbilities(input.product);
  let droppedPlaymode: string | null = null;
  if (input.placement === 'overwrite') {
    const edits: SampleMetadata = { ...(input.edits ?? {}) };
    const mode = edits['sound.playmode'];
    if (typeof mode === 'string' && !can.playmodes.includes(mode)) {
      droppedPlaymode = mode;
      delete edits['sound.playmode'];
    }
    const settings: SampleMetadata = sanitiseSlotSettings(
      { ...(input.slotMetadata ?? {}), ...edits },
      input.product,
    );
    if (edits['time.mode'] === 'off' && can.timeMode) {
      settings['time.mode'] = 'off';
      delete settings['sound.bpm'];
    }
    return { metadata: mergeUploadMetadata(settings, input.core), droppedPlaymode };
  }
  const metadata = mergeUploadMetadata(input.soundParameters ?? {}, input.core);
  const mode = metadata['sound.playmode'];
  if (typeof mode === 'string' && !can.playmodes.includes(mode)) {
    droppedPlaymode = mode;
    delete metadata['sound.playmode'];
  }
  if (!can.timeMode) {
    delete metadata['time.mode'];
    delete metadata['sound.bpm'];
  }
  return { metadata, droppedPlaymode };
}
