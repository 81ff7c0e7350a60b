// Bounces of groups, the mix or single pads to WAV, packed into a stored ZIP with their
// peak protection evened out per scene range, and handed to the user. A ZIP is made in two
// passes: the first renders every file to learn whether it sounds and how loud it peaks (and
// keeps only that); the second renders each file again when its turn comes and writes it to
// the chosen file, so one file's audio is held at a time however long the export.
import { KindedError, saveStreamed, shareFile, writeZip, type ZipMember } from '../../../core';
import { GROUP_LETTERS, type GroupLetter } from '../../../project-codec';
import { padKeyLabel } from '../../model/padLabels';
import { MasterFxType } from '../../engine/fxChains';
import {
  type StemExportSource,
  buildRenderScenes,
  chooseRenderSampleRate,
  curveIndexOf,
  fxTailSeconds,
  renderScenesOffline,
  resampleAudioBuffer,
  type OfflineRenderRequest,
} from './renderScenes';
import {
  type WavBitDepth,
  encodeRenderedWav,
  peakProtectionGain,
  scaleWavPcm,
} from './renderedWav';

export const SAVE_CANCELLED = 'Save cancelled';

/** The user dismissed the save dialog: the export ends quietly. */
export const saveCancelled = () => new KindedError('cancelled', SAVE_CANCELLED);

/** A file that sounded in the first pass, with its own peak gain and the one its range shares. */
export interface MeasuredStem {
  job: StemRenderJob;
  ownGain: number;
  rangeGain: number;
}

/** A stems archive ready to be written: its file name and the files that sound, in order. */
export interface StemsZip {
  filename: string;
  stems: MeasuredStem[];
  /**
   * The members in order (a folder entry before its first file), each WAV rendered again only
   * when the writer asks for its bytes. Every pass renders anew; an abort ends it with an
   * `AbortError`, a file that no longer sounds with an error naming it.
   */
  members(onProgress?: ExportProgress): AsyncIterable<ZipMember>;
}
export const MIN_SOURCE_RATE = 3000;
export const MAX_SOURCE_RATE = 768000;

export interface StemExportOptions {
  groups: GroupLetter[];
  includeMix: boolean;
  sceneRange: [number, number];
  includeEffects: boolean;
  bitDepth: WavBitDepth;
  sampleRate: number;
  exportMode?: 'group' | 'pad';
  splitByScene?: boolean;
  useSourceSampleRate?: boolean;
}

export interface StemRenderJob {
  path: string;
  group: GroupLetter | null;
  padAddress?: number;
  sceneRange: [number, number];
  sampleRate: number;
}

export interface RenderedStem {
  wavData: Uint8Array;
  peakProtectionGain: number;
}

export interface AbortFlag {
  aborted: boolean;
}

export type ExportProgress = (done: number, total: number, message: string) => void;

/** Letters, digits, "_" and "-" survive; everything else becomes "_". */
export const sanitizeFileStem = (name: string) => name.replace(/[^a-zA-Z0-9_-]/g, '_');

export const isUsableSourceRate = (rate: number | null | undefined): rate is number =>
  typeof rate === 'number' &&
  Number.isFinite(rate) &&
  rate >= MIN_SOURCE_RATE &&
  rate <= MAX_SOURCE_RATE;

type ContextFactory = OfflineRenderRequest['createContext'];

type RenderOptions = Pick<
  StemExportOptions,
  'sceneRange' | 'includeEffects' | 'bitDepth' | 'sampleRate'
>;

/**
 * The audio of a group (or the mix, group null) or of one pad at the target rate; null when
 * nothing sounds.
 */
async function renderGroupAudio(
  source: StemExportSource,
  group: GroupLetter | null,
  options: RenderOptions,
  abort: AbortFlag,
  padIndex: number | null,
  createContext?: ContextFactory,
): Promise<AudioBuffer | null> {
  if (abort.aborted) return null;
  const wet = options.includeEffects;
  const fxSettings = wet
    ? source.fxSettings
    : { header: 0, effectType: MasterFxType.OFF, params: [], trailingBytes: [] };
  const sendLevels = wet
    ? source.groupFxSendLevels
    : Object.fromEntries(GROUP_LETTERS.map((g) => [g, 0]));
  const scenes = buildRenderScenes(source, group, options.sceneRange, padIndex);
  if (scenes.every((scene) => scene.noteEvents.length === 0)) return null;
  const rate = chooseRenderSampleRate(
    source.noteEventsByGroup,
    source.automationCurves,
    options.sampleRate,
    source.callbacks.getRootNote,
    source.bpm,
  );
  const rendered = await renderScenesOffline({
    ...source.callbacks,
    scenes,
    bpm: source.bpm,
    automationCurves: curveIndexOf(source.automationCurves),
    groupFxSendLevels: sendLevels,
    fxSettings,
    deviceName: source.deviceName,
    sampleRate: rate,
    tailSec: wet ? fxTailSeconds(source.fxSettings) : 0,
    mode: 'export',
    createContext,
  });
  if (abort.aborted || !rendered) return null;
  const resampled = await resampleAudioBuffer(rendered, options.sampleRate, createContext);
  return abort.aborted ? null : resampled;
}

/** One WAV of a group (or the mix, group null) or of one pad; null when nothing sounds. */
export async function renderGroupWav(
  source: StemExportSource,
  group: GroupLetter | null,
  options: RenderOptions,
  abort: AbortFlag,
  padIndex: number | null = null,
  createContext?: ContextFactory,
): Promise<RenderedStem | null> {
  const audio = await renderGroupAudio(source, group, options, abort, padIndex, createContext);
  if (!audio) return null;
  const gain = peakProtectionGain(audio);
  return { wavData: encodeRenderedWav(audio, options.bitDepth, gain), peakProtectionGain: gain };
}

/** One job's audio at its target rate; null when nothing sounds. */
type RenderJob = (job: StemRenderJob) => Promise<AudioBuffer | null>;

function sceneFolder(scene: number): string {
  return `Scene_${String(scene + 1).padStart(2, '0')}/`;
}

function padsWithEvents(source: StemExportSource, group: GroupLetter): number[] {
  const pads = new Set((source.noteEventsByGroup[group] ?? []).map((e) => e.padAddress));
  return [...pads].sort((x, y) => x - y);
}

/** The files of a ZIP export in the order they are rendered and stored. */
export function planStemJobs(
  source: StemExportSource,
  options: StemExportOptions,
): StemRenderJob[] {
  const [first, last] = options.sceneRange;
  const split = options.splitByScene === true;
  const ranges: [number, number][] = split
    ? Array.from({ length: Math.max(0, last - first + 1) }, (_, i) => [first + i, first + i])
    : [[first, last]];
  const jobs: StemRenderJob[] = [];
  for (const range of ranges) {
    const prefix = split ? sceneFolder(range[0]) : '';
    if ((options.exportMode ?? 'group') === 'group') {
      if (options.includeMix)
        jobs.push({
          path: `${prefix}Mix.wav`,
          group: null,
          sceneRange: range,
          sampleRate: options.sampleRate,
        });
      for (const group of options.groups)
        jobs.push({
          path: `${prefix}Group_${group.toUpperCase()}.wav`,
          group,
          sceneRange: range,
          sampleRate: options.sampleRate,
        });
      continue;
    }
    for (const group of options.groups) {
      for (const padIndex of padsWithEvents(source, group)) {
        const padNumber = padIndex + 1;
        const name = source.padSoundNames[group]?.[padIndex];
        const stem = name ? sanitizeFileStem(name) : `sound${padNumber}`;
        const soundId =
          (source.noteEventsByGroup[group] ?? []).find((e) => e.padAddress === padIndex)?.soundId ??
          0;
        const native = soundId > 0 ? source.callbacks.getNativeSampleRate(soundId) : null;
        const sampleRate =
          options.useSourceSampleRate && soundId > 0 && isUsableSourceRate(native)
            ? native
            : options.sampleRate;
        jobs.push({
          path: `${prefix}${group.toUpperCase()}_Pad${padKeyLabel(padNumber)}_${stem}.wav`,
          group,
          padAddress: padIndex,
          sceneRange: range,
          sampleRate,
        });
      }
    }
  }
  return jobs;
}

export function stemsZipName(
  projectName: string,
  mode: 'group' | 'pad',
  includeEffects: boolean,
): string {
  const base = projectName ? sanitizeFileStem(projectName) : 'Project';
  return `${base}${mode === 'pad' ? '_pads_' : '_stems_'}${includeEffects ? 'wet' : 'dry'}.zip`;
}

const abortError = () =>
  Object.assign(new Error('The export was cancelled'), { name: 'AbortError' });

/**
 * The first pass: renders every job to learn which sound and the peak gain each needs, evens
 * the gains out per scene range and keeps no audio. Null when nothing sounds or on an abort.
 */
export async function exportStemsZip(
  source: StemExportSource,
  options: StemExportOptions,
  projectName: string,
  onProgress: ExportProgress,
  abort: AbortFlag,
  createContext?: ContextFactory,
): Promise<StemsZip | null> {
  const jobs = planStemJobs(source, options);
  const render: RenderJob = (job) =>
    renderGroupAudio(
      source,
      job.group,
      { ...options, sceneRange: job.sceneRange, sampleRate: job.sampleRate },
      abort,
      job.padAddress ?? null,
      createContext,
    );
  const sounding: { job: StemRenderJob; ownGain: number }[] = [];
  for (const [index, job] of jobs.entries()) {
    if (abort.aborted) return null;
    onProgress(index, jobs.length, `Rendering ${job.path}...`);
    const audio = await render(job);
    if (abort.aborted) return null;
    if (audio) sounding.push({ job, ownGain: peakProtectionGain(audio) });
  }
  onProgress(jobs.length, jobs.length, 'Packaging ZIP...');
  if (sounding.length === 0) return null;
  const smallestByRange = new Map<string, number>();
  const rangeKey = (job: StemRenderJob) => job.sceneRange.join('-');
  for (const { job, ownGain } of sounding) {
    const key = rangeKey(job);
    smallestByRange.set(key, Math.min(smallestByRange.get(key) ?? 1, ownGain));
  }
  const stems = sounding.map((stem) => ({
    ...stem,
    rangeGain: smallestByRange.get(rangeKey(stem.job)) ?? 1,
  }));
  return {
    filename: stemsZipName(projectName, options.exportMode ?? 'group', options.includeEffects),
    stems,
    members: (progress) => stemMembers(render, options.bitDepth, stems, abort, progress),
  };
}

/** The second pass: each WAV rendered again when the writer asks for it, at its range's gain. */
async function* stemMembers(
  render: RenderJob,
  bitDepth: WavBitDepth,
  stems: MeasuredStem[],
  abort: AbortFlag,
  onProgress: ExportProgress | undefined,
): AsyncGenerator<ZipMember> {
  const folders = new Set<string>();
  for (const [index, { job, rangeGain }] of stems.entries()) {
    const slash = job.path.lastIndexOf('/');
    const folder = slash > 0 ? job.path.slice(0, slash + 1) : null;
    if (folder && !folders.has(folder)) yield { name: folder, data: new Uint8Array(0) };
    if (folder) folders.add(folder);
    yield {
      name: job.path,
      data: async () => {
        if (abort.aborted) throw abortError();
        onProgress?.(index, stems.length, `Writing ${job.path}...`);
        const audio = await render(job);
        if (abort.aborted) throw abortError();
        if (!audio)
          throw new Error(
            `${job.path} had sound when it was first rendered and none when it was written (were the project's sounds unloaded meanwhile?)`,
          );
        const gain = peakProtectionGain(audio);
        const wav = encodeRenderedWav(audio, bitDepth, gain);
        scaleWavPcm(wav, bitDepth, rangeGain / gain);
        return wav;
      },
    };
  }
}

/**
 * Saves through the platform's save dialog; the user backing out is "Save cancelled". The
 * archive is written to the chosen file as it is made, never built whole in memory.
 */
export async function saveStemsZip(zip: StemsZip, onProgress?: ExportProgress) {
  const result = await saveStreamed(
    zip.filename,
    [{ name: 'ZIP Archive', extensions: ['zip'] }],
    (write) => writeZip(zip.members(onProgress), write),
  );
  if (result.outcome === 'cancelled') throw saveCancelled();
}

/** One pad of one group bounced to a WAV and saved under `baseName`.wav. */
export async function exportPadWav(
  source: StemExportSource,
  group: GroupLetter,
  padIndex: number,
  options: RenderOptions,
  baseName: string,
): Promise<void> {
  const stem = await renderGroupWav(source, group, options, { aborted: false }, padIndex);
  if (!stem) throw new Error('No audible content to export for this pad');
  const result = await shareFile(stem.wavData, `${baseName}.wav`, [
    { name: 'WAV Audio', extensions: ['wav'] },
  ]);
  if (result === 'cancelled') throw saveCancelled();
}
