// The device's side of what differs between the models, as far as the file protocol can tell:
// port name, identity, factory slots and what each model takes in a sound's record. It is
// written from the description of the devices (the protocol, its status texts, what each model
// accepts), never read from the program's own model table in `ui/device/models/`, so a test can
// catch the program's table and the device disagreeing. Only the model ids are shared: a new
// model does not compile until the emulator knows it too.
import type { DeviceModelId } from '../../device';

export type EmulatedModel = DeviceModelId;

export interface ModelProfile {
  model: EmulatedModel;
  /** Port name both the input and the output carry. */
  portName: string;
  sku: string;
  osVersion: string;
  /** Identity reply family and member codes (two bytes each, least significant first). */
  family: [number, number];
  member: [number, number];
  /** Factory sounds occupy slots 1..factorySlotMax; 0 when the model ships none in slots. */
  factorySlotMax: number;
  /** Whether factory slots are read-only (cannot be written or deleted). */
  romLockedFactory: boolean;
  /** Playback modes the device accepts in "sound.playmode"; others: "unknown playmode". */
  playmodes: readonly string[];
  /** Whether a sound may carry key zones ("regions", "sample.mode" "multi"). */
  multisamples: boolean;
  padFileSize: number;
  settingsFileSize: number;
}

/** A run of numbers the device takes, both ends included. */
export interface Span {
  min: number;
  max: number;
  whole?: boolean;
}

/**
 * What every model takes in a sound's record and in an upload's audio information; a value
 * outside it is answered "value out of range" and nothing of that write is kept.
 */
export const SOUND_RANGES = {
  channels: [1, 2] as readonly number[],
  samplerate: { min: 8000, max: 192_000, whole: true } as Span,
  formats: ['s16', 's24', 'float'] as readonly string[],
  spans: {
    'sound.rootnote': { min: 0, max: 127, whole: true },
    'sound.amplitude': { min: 0, max: 127 },
    'sound.pitch': { min: -48, max: 48 },
    'sound.pan': { min: -100, max: 100 },
    'envelope.attack': { min: 0, max: 255, whole: true },
    'envelope.release': { min: 0, max: 255, whole: true },
  } as Record<string, Span>,
};

export const MODEL_PROFILES: Record<EmulatedModel, ModelProfile> = {
  'EP-133': {
    model: 'EP-133',
    portName: 'EP-133',
    sku: 'TE032AS001',
    osVersion: '2.0.5',
    family: [0x33, 0x01],
    member: [0x01, 0x00],
    factorySlotMax: 0,
    romLockedFactory: false,
    playmodes: ['oneshot', 'key'],
    multisamples: false,
    padFileSize: 27,
    settingsFileSize: 222,
  },
  'EP-1320': {
    model: 'EP-1320',
    portName: 'EP-1320',
    sku: 'TE032AS005',
    osVersion: '1.1.0',
    family: [0x20, 0x13],
    member: [0x05, 0x00],
    factorySlotMax: 220,
    romLockedFactory: true,
    playmodes: ['oneshot', 'key'],
    multisamples: true,
    padFileSize: 27,
    settingsFileSize: 220,
  },
  'EP-40': {
    model: 'EP-40',
    portName: 'EP-40',
    sku: 'TE032AS006',
    osVersion: '1.0.3',
    family: [0x40, 0x00],
    member: [0x06, 0x00],
    factorySlotMax: 898,
    romLockedFactory: false,
    playmodes: ['oneshot', 'key', 'legato', 'loop'],
    multisamples: true,
    padFileSize: 29,
    settingsFileSize: 222,
  },
};

export const MAX_SAMPLE_SLOT = 999;
export const DEFAULT_CAPACITY_BYTES = 64 * 1024 * 1024;
