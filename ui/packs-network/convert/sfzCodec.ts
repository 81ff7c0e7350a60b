// SFZ instruments: a ZIP holding one ".sfz" text and the WAV samples its regions name.
import {
  type AudioAsset,
  type ConversionResult,
  type Patch,
  type PatchCodec,
  type PatchRegion,
  type RegionPlaymode,
  conversionError,
  conversionOk,
} from './patchModel';
import { listZipEntries, readZipEntries } from '../../core';
import { folderOf, isZipFile, lastPathPart, resolveArchivePath } from './archiveHelpers';
import { MAX_SFZ_TEXT_BYTES, MAX_SOURCE_REGIONS, readerWork } from './readerWork';
import { readSampleFiles } from './sampleLookup';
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

/** Where a region's "sample" may be found: beside the .sfz first, then as written. */
function sampleCandidates(folder: string, sample: string): string[] {
  const slashed = sample.replace(/\\/g, '/');
  const beside = resolveArchivePath(folder, slashed);
  const names = [beside, sample, slashed, lastPathPart(slashed)];
  return names.filter((name, index): name is string => !!name && names.indexOf(name) === index);
}

/** The region sections with the global and group opcodes they inherit. */
function regionOpcodes(text: string): Record<string, string>[] {
  let global: Record<string, string> = {};
  let group: Record<string, string> = {};
  const regions: Record<string, string>[] = [];
  for (const section of parseSfzText(text)) {
    if (section.header === 'global') global = section.opcodes;
    else if (section.header === 'group') group = section.opcodes;
    else if (section.header === 'region') regions.push({ ...global, ...group, ...section.opcodes });
  }
  return regions;
}

function parse(bytes: Uint8Array): ConversionResult<Patch> {
  const listing = listZipEntries(bytes);
  if (!listing.ok) return conversionError(`SFZ unzip failed: ${listing.error}`);
  const instrument = listing.entries.find((entry) => isSfzName(entry.name));
  if (instrument === undefined) return conversionError('no .sfz file in the archive');
  if (instrument.size > MAX_SFZ_TEXT_BYTES) {
    return conversionError(
      `${instrument.name} is larger than ${MAX_SFZ_TEXT_BYTES} bytes, more than any instrument text needs`,
    );
  }
  const zip = readZipEntries(bytes, (name) => name === instrument.name);
  if (!zip.ok) return conversionError(`SFZ unzip failed: ${zip.error}`);
  const text = new TextDecoder('utf-8').decode(zip.files.get(instrument.name));

  // Count before reading any audio: a text of endless regions is refused at once.
  const sections = regionOpcodes(text);
  if (sections.length > MAX_SOURCE_REGIONS) {
    return conversionError(
      `SFZ has ${sections.length} regions; at most ${MAX_SOURCE_REGIONS} can be read`,
    );
  }
  const folder = folderOf(instrument.name);
  const withSample = sections.filter((opcodes) => opcodes.sample !== undefined);
  const candidates = withSample.map((opcodes) => sampleCandidates(folder, opcodes.sample));
  const samples = readSampleFiles(bytes, listing.entries, candidates);
  if (!samples.ok) return conversionError(`SFZ unzip failed: ${samples.error}`);

  const regions: PatchRegion[] = [];
  withSample.forEach((opcodes, slot) => {
    readerWork.regionsRead++;
    const wav = samples.lookup.sample(candidates[slot]);
    if (wav) regions.push(sfzRegion(opcodes, slot, wav.asset));
  });
  if (regions.length === 0) return conversionError('SFZ has no usable regions');
  return conversionOk({
    kind: regions.length > 1 ? 'multisample' : 'sampler',
    regions,
    sourceFormat: 'sfz',
  });
}

function sfzRegion(opcodes: Record<string, string>, slot: number, asset: AudioAsset): PatchRegion {
  const playmode = sfzPlaymode(opcodes.loop_mode);
  const region: PatchRegion = {
    slot,
    source: { kind: 'detached', asset },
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
  return region;
}

export const sfzCodec: PatchCodec = { format: 'sfz', sniff, parse };
