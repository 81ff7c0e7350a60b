// Test support: device-like project members for each model, built field by field with
// deterministic filler in the bytes the codec carries without reading.
import type { DeviceModelId } from '../../device';

export interface FixtureMember {
  name: string;
  /** Absent for directories. */
  data?: Uint8Array;
}

export function filler(seed: number, length: number): Uint8Array {
  const out = new Uint8Array(length);
  let state = seed >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    out[i] = state >>> 24;
  }
  return out;
}

function dv(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

export interface PadFields {
  soundId: number;
  size: number;
  timeMode?: number;
  playMode?: number;
  bpm?: number;
  seed?: number;
}

export function padBytes(fields: PadFields): Uint8Array {
  const out = filler(fields.seed ?? fields.soundId + 7, fields.size);
  const view = dv(out);
  view.setUint16(1, fields.soundId, true);
  const synth = fields.soundId >= 1000;
  view.setUint32(4, synth ? 0xffffffff : 100, true);
  view.setUint32(8, synth ? 0xffffffff : 4000 + fields.soundId, true);
  view.setFloat32(12, fields.bpm ?? 120, true);
  out[21] = fields.timeMode ?? 0;
  out[23] = fields.playMode ?? 0;
  out[25] = 0xff; // bars exponent -1
  return out;
}

export interface PatternEventFields {
  tick: number;
  pad?: number;
  automationTarget?: number;
  value?: number;
}

export function patternBytes(
  headerSize: 4 | 6,
  events: PatternEventFields[],
  declaredCount = events.length,
): Uint8Array {
  const out = new Uint8Array(headerSize + 8 * events.length);
  const view = dv(out);
  view.setUint16(0, headerSize === 6 ? 0x0301 : 0x0300, true);
  if (headerSize === 6) {
    view.setUint16(2, 0xffff, true);
    view.setUint16(4, declaredCount, true);
  } else {
    view.setUint16(2, declaredCount, true);
  }
  events.forEach((event, i) => {
    const at = headerSize + 8 * i;
    const raw = filler(event.tick + 3, 8);
    out.set(raw, at);
    view.setUint16(at, event.tick, true);
    if (event.automationTarget !== undefined) {
      out[at + 2] = 1;
      out[at + 3] = event.automationTarget;
      out[at + 6] = event.value ?? 64;
    } else {
      out[at + 2] = ((event.pad ?? 1) - 1) * 8;
      out[at + 3] = 60;
      out[at + 4] = 100;
      out[at + 5] = 24;
    }
  });
  return out;
}

export function settingsBytes(length: number, bpm: number, trailing: [number, number] = [0, 0]) {
  const out = filler(length, length);
  const view = dv(out);
  view.setFloat32(4, bpm, true);
  for (let i = 0; i < 48; i++) view.setFloat32(24 + 4 * i, (i % 12) / 12, true);
  if (length >= 222) out.set(trailing, 220);
  return out;
}

export function scenesBytes(): Uint8Array {
  const out = new Uint8Array(712);
  for (let record = 0; record < 100; record++) {
    out[1 + 6 * record + 4] = 4;
    out[1 + 6 * record + 5] = 4;
  }
  out.set([1, 0, 2, 0], 7); // scene 0: A plays pattern 1, C pattern 2
  out.set([2, 1, 0, 0], 13); // scene 1
  return out;
}

export function fxBytes(length: number, effectType: number): Uint8Array {
  const out = filler(length + effectType, length);
  const view = dv(out);
  view.setUint32(4, effectType, true);
  const count = Math.min(36, Math.floor((length - 8) / 4));
  for (let i = 0; i < count; i++) view.setFloat32(8 + 4 * i, (i + 1) / 40, true);
  return out;
}

export function liveBytes(): Uint8Array {
  const out = new Uint8Array(48);
  out[0] = 1;
  out[14] = 1;
  return out;
}

const MODEL_FORMS: Record<
  DeviceModelId,
  { padSizes: number[]; settings: number; header: 4 | 6; fx: number; fxType: number }
> = {
  'EP-133': { padSizes: [27, 26], settings: 222, header: 4, fx: 144, fxType: 2 },
  'EP-1320': { padSizes: [27], settings: 220, header: 4, fx: 144, fxType: 7 },
  'EP-40': { padSizes: [29], settings: 222, header: 6, fx: 160, fxType: 7 },
};

/** The members of a project as the given model writes it, in the device's order. */
export function deviceProjectMembers(model: DeviceModelId): FixtureMember[] {
  const form = MODEL_FORMS[model];
  const members: FixtureMember[] = [{ name: 'live', data: liveBytes() }, { name: 'pads' }];
  let n = 0;
  for (const group of ['a', 'b', 'c', 'd']) {
    members.push({ name: `pads/${group}` });
    for (let pad = 1; pad <= 12; pad++) {
      const size = form.padSizes[n++ % form.padSizes.length];
      const assigned = group !== 'd' && pad <= 4;
      let soundId = assigned ? 10 * (group.charCodeAt(0) - 96) + pad : 0;
      let playMode = 0;
      let timeMode = 0;
      if (model === 'EP-40' && group === 'c' && pad === 1) soundId = 1001;
      if (model === 'EP-40' && group === 'a' && pad === 2) playMode = 3;
      if (group === 'b' && pad === 3) timeMode = 1;
      members.push({
        name: `pads/${group}/p${String(pad).padStart(2, '0')}`,
        data: padBytes({ soundId, size, playMode, timeMode, bpm: 119.99999 }),
      });
    }
  }
  members.push(
    { name: 'patterns' },
    {
      name: 'patterns/a01',
      data: patternBytes(form.header, [
        { tick: 0, pad: 1 },
        { tick: 96, automationTarget: 3, value: 90 },
        { tick: 192, pad: 4 },
      ]),
    },
    { name: 'patterns/c02', data: patternBytes(form.header, [{ tick: 48, pad: 2 }]) },
    { name: 'scenes', data: scenesBytes() },
    { name: 'settings', data: settingsBytes(form.settings, 128.5) },
    { name: 'fx_settings', data: fxBytes(form.fx, form.fxType) },
    { name: 'notes.txt', data: new TextEncoder().encode('kept as it is\n') },
  );
  return members;
}
