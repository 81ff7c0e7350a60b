// Test support: fills an emulated device the way a working musician's device looks (sounds with
// every settings key, a stereo, a 24-bit and an empty sound, multisamples where the model has
// them, projects in several folders) and reads its whole state back for byte-for-byte comparison.
import { writeTar, type DeviceEmulator, type EmulatedModel } from '../../testing/device-emulator';

const SOUNDS_FOLDER = 1000;
const PROJECTS_FOLDER = 2000;

export function tone(seed: number, bytes: number): Uint8Array {
  const out = new Uint8Array(bytes);
  for (let i = 0; i < bytes; i++) out[i] = (i * 31 + seed * 97 + ((i * seed) >> 3)) & 0xff;
  return out;
}

function pad(soundId: number, size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  bytes[1] = soundId & 0xff;
  bytes[2] = soundId >> 8;
  bytes[16] = 54;
  bytes[20] = 255;
  return bytes;
}

/** A project archive whose pads play the given sounds: [group, pad, sound id]. */
export function projectTar(refs: Array<[string, number, number]>, padSize: number): Uint8Array {
  return writeTar([
    { name: 'pads' },
    ...refs.map(([group, n, id]) => ({
      name: `pads/${group}/p${String(n).padStart(2, '0')}`,
      data: pad(id, padSize),
    })),
    { name: 'settings', data: tone(refs.length, 64) },
  ]);
}

/** Every settings key a sound carries, with values the model accepts. */
function fullSettings(model: EmulatedModel, i: number): Record<string, unknown> {
  return {
    // legato and the looping mode are the EP-40's alone
    'sound.playmode':
      model === 'EP-40'
        ? i % 2 === 0
          ? 'loop'
          : ['oneshot', 'key', 'legato'][i % 3]
        : ['oneshot', 'key'][i % 2],
    'sound.rootnote': 48 + i,
    'sound.pitch': i - 3,
    'sound.pan': 2 * i - 8,
    'sound.amplitude': 90 + i,
    'sound.bpm': 120 + i,
    'sound.bars': 1 + (i % 4),
    'envelope.attack': 3 * i,
    'envelope.release': 200 - i,
    'time.mode': ['off', 'bpm', 'bar'][i % 3],
    'sample.mode': 'single',
  };
}

/** The user slots each model's filled device uses (the EP-1320 keeps 1-220 for its factory sounds). */
export const FILL_SLOTS: Record<EmulatedModel, number[]> = {
  'EP-133': [1, 2, 3, 4, 5, 6, 950, 999],
  'EP-40': [1, 2, 3, 4, 5, 6, 900, 998],
  'EP-1320': [221, 222, 223, 224, 225, 226, 500, 999],
};

/** Models that play multisamples (sounds with regions). */
export const HAS_MULTISAMPLES: Record<EmulatedModel, boolean> = {
  'EP-133': false,
  'EP-1320': true,
  'EP-40': true,
};

export interface FilledDevice {
  slots: number[];
  /** The slot of the sound that carries device-computed loop points. */
  loopedSlot: number;
  /** Project folders that hold pads pointing at sounds. */
  projects: number[];
}

/**
 * Puts the sounds and projects straight into the device's file system (as if the musician made
 * them on the device) and returns what went where.
 */
export function fillDevice(emulator: DeviceEmulator): FilledDevice {
  const model = emulator.model;
  const slots = FILL_SLOTS[model];
  const padSize = emulator.profile.padFileSize;
  const put = (slot: number, pcm: Uint8Array, metadata: Record<string, unknown>) =>
    emulator.fs.putSound(slot, pcm, {
      channels: 1,
      samplerate: 46875,
      format: 's16',
      ...metadata,
    });
  slots.forEach((slot, i) => {
    put(slot, tone(slot, 600 + i * 34), { name: `sound ${slot}`, ...fullSettings(model, i) });
  });
  const [mono, stereo, deep, multi, looped, empty] = slots;
  put(mono, tone(mono, 640), { name: 'plain mono' });
  put(stereo, tone(stereo, 1200), {
    name: 'wide stereo pad',
    channels: 2,
    samplerate: 44100,
    ...fullSettings(model, 1),
  });
  put(deep, tone(deep, 900), { name: 'deep 24', format: 's24', ...fullSettings(model, 2) });
  if (HAS_MULTISAMPLES[model]) {
    put(multi, tone(multi, 2400), {
      name: 'keys multi',
      ...fullSettings(model, 3),
      'sound.playmode': 'key',
      'sample.mode': 'multi',
      regions: [
        {
          'sample.start': 0,
          'sample.end': 400,
          'sound.rootnote': 48,
          'sample.lokey': 0,
          'sample.hikey': 54,
        },
        {
          'sample.start': 400,
          'sample.end': 800,
          'sound.rootnote': 60,
          'sample.lokey': 55,
          'sample.hikey': 66,
        },
        {
          'sample.start': 800,
          'sample.end': 1200,
          'sound.rootnote': 72,
          'sample.lokey': 67,
          'sample.hikey': 127,
        },
      ],
    });
  }
  put(looped, tone(looped, 1000), {
    name: 'looped',
    ...fullSettings(model, 4),
    'sound.loopstart': 100,
    'sound.loopend': 400,
  });
  // a sound with no audio at all (a zero-length data chunk in its WAV) is a valid sound
  put(empty, new Uint8Array(0), { name: 'empty', ...fullSettings(model, 5) });
  const projects = [1, 4, 9];
  emulator.fs.createProject(
    1,
    projectTar(
      [
        ['a', 1, slots[0]],
        ['b', 3, slots[1]],
        ['d', 12, slots[6]],
      ],
      padSize,
    ),
  );
  emulator.fs.createProject(
    4,
    projectTar(
      [
        ['c', 2, slots[2]],
        ['a', 5, slots[3]],
      ],
      padSize,
    ),
  );
  emulator.fs.createProject(
    9,
    projectTar(
      [
        ['a', 7, slots[7]],
        ['b', 1, slots[4]],
      ],
      padSize,
    ),
  );
  return { slots, loopedSlot: looped, projects };
}

const hex = (bytes: Uint8Array | null) => (bytes ? Buffer.from(bytes).toString('hex') : null);

export interface DeviceSnapshot {
  sounds: Array<{ slot: number; pcm: string | null; metadata: Record<string, unknown> }>;
  projects: Array<{ name: string; tar: string | null }>;
}

/** Every sound (bytes and metadata record) and every project archive the device holds. */
export function snapshotDevice(emulator: DeviceEmulator): DeviceSnapshot {
  return {
    sounds: emulator.fs.children(SOUNDS_FOLDER).map((n) => ({
      slot: n.id,
      pcm: hex(n.data),
      metadata: JSON.parse(JSON.stringify(n.metadata)) as Record<string, unknown>,
    })),
    projects: emulator.fs
      .children(PROJECTS_FOLDER)
      .map((n) => ({ name: n.name, tar: hex(n.data) })),
  };
}

/** The snapshot less the keys the device computes and never takes back from a restore. */
export function withoutLoopPoints(snapshot: DeviceSnapshot): DeviceSnapshot {
  return {
    ...snapshot,
    sounds: snapshot.sounds.map((s) => {
      const { 'sound.loopstart': _start, 'sound.loopend': _end, ...rest } = s.metadata;
      void _start;
      void _end;
      return { ...s, metadata: rest };
    }),
  };
}
