// SFZ instruments: a ZIP holding one ".sfz" text and the WAV samples its regions name.
import {
  type ConversionResult,
  type Patch,
  type PatchCodec,
  type PatchRegion,
  type RegionPlaymode,
  conversionError,
  conversionOk,
} from './patchModel';
import { listZipEntries, readZipEntries } from '../../core';
import { parseWavAsset } from './wavAsset';
import { isZipFile, lastPathPart } from './archiveHelpers';
import { parseSfzText, sfzNoteNumber } from './sfzText';

const isSfzName = (name: string) => name.toLowerCase().endsWith('.sfz');

function sfzPlaymode(mode: string | undefined): RegionPlaymode {
  if (mode === 'one_shot') return 'oneshot';
  if (mode === 'loop_continuous' || mode === 'loop_sustain') return 'loop';
  return 'key';
}

/** The first of the named opcodes that reads as a note, else the fallback. */
function noteOr(opcodes: Record<string, string>, names: string[], fallback: number): number {
  for (const name of names) {
    const note = opcodes[name] === undefined ? undefined : sfzNoteNumber(opcodes[name]);
    if (note !== undefined) return note;
  }
  return fallback;
}

/** A number from an opcode that has a non-empty value, else undefined. */
function numberOpcode(opcodes: Record<string, string>, name: string): number | undefined {
  const text = opcodes[name];
  if (text === undefined || text === '') return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

function sniff(bytes: Uint8Array): boolean {
  if (!isZipFile(bytes)) return false;
  const listing = listZipEntries(bytes);
  return listing.ok && listing.entries.some((entry) => isSfzName(entry.name));
}

function parse(bytes: Uint8Array): ConversionResult<Patch> {
  const zip = readZipEntries(bytes);
  if (!zip.ok) return conversionError(`SFZ unzip failed: ${zip.error}`);
  const instrument = [...zip.files.keys()].find(isSfzName);
  if (instrument === undefined) return conversionError('no .sfz file in the archive');
  const text = new TextDecoder('utf-8').decode(zip.files.get(instrument));

  let global: Record<string, string> = {};
  let group: Record<string, string> = {};
  let slot = 0;
  const regions: PatchRegion[] = [];
  for (const section of parseSfzText(text)) {
    if (section.header === 'global') global = section.opcodes;
    else if (section.header === 'group') group = section.opcodes;
    if (section.header !== 'region') continue;
    const opcodes = { ...global, ...group, ...section.opcodes };
    const sample = opcodes.sample;
    if (sample === undefined) continue;
    const slashed = sample.replace(/\\/g, '/');
    const wavBytes =
      zip.files.get(sample) ?? zip.files.get(slashed) ?? zip.files.get(lastPathPart(slashed));
    const wav = wavBytes ? parseWavAsset(wavBytes) : undefined;
    if (!wav?.ok) {
      slot++;
      continue;
    }
    const loopMode = opcodes.loop_mode;
    const playmode = sfzPlaymode(loopMode);
    const region: PatchRegion = {
      slot,
      source: { kind: 'detached', asset: wav.value.asset },
      rootNote: noteOr(opcodes, ['pitch_keycenter', 'key'], 60),
      loKey: noteOr(opcodes, ['lokey', 'key'], 0),
      hiKey: noteOr(opcodes, ['hikey', 'key'], 127),
      playmode,
    };
    const loVel = numberOpcode(opcodes, 'lovel');
    const hiVel = numberOpcode(opcodes, 'hivel');
    const tune = numberOpcode(opcodes, 'tune');
    const transpose = numberOpcode(opcodes, 'transpose');
    const volume = numberOpcode(opcodes, 'volume');
    const pan = numberOpcode(opcodes, 'pan');
    if (loVel !== undefined) region.loVel = loVel;
    if (hiVel !== undefined) region.hiVel = hiVel;
    if (tune !== undefined) region.tune = tune;
    if (transpose !== undefined) region.pitch = transpose;
    if (volume !== undefined) region.gain = volume;
    if (pan !== undefined) region.pan = Math.max(-1, Math.min(1, pan / 100));
    const loopStart = numberOpcode(opcodes, 'loop_start');
    const loopEnd = numberOpcode(opcodes, 'loop_end');
    if (loopStart !== undefined && loopEnd !== undefined && playmode === 'loop') {
      region.loop = { start: loopStart, end: loopEnd, enabled: true };
    }
    regions.push(region);
    slot++;
  }
  if (regions.length === 0) return conversionError('SFZ has no usable regions');
  return conversionOk({
    kind: regions.length > 1 ? 'multisample' : 'sampler',
    regions,
    sourceFormat: 'sfz',
  });
}

export const sfzCodec: PatchCodec = { format: 'sfz', sniff, parse };
