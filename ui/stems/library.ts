// Keeping a split in the sample library: the stems are copied one by one into a pack named
// after the song, the result remembers where each went (so a retry skips the saved ones and
// the stems can be read back once the job folder is gone). At the next start a finished split
// not saved whole comes back from its kept job folder, else the last saved result while its
// pack still holds some of its stems.
import { debugLog } from '../device';
import { addSamplePack, appendSampleToPack, listSamplePacks } from '../library';
import { describeStemsError } from './naming';
import { newestKeptJob, type KeptJobFs } from './keptJobs';
import { readStemsBitDepth } from './source';
import { fileStem } from './stemFiles';
import {
  LAST_RESULT_KEY,
  forgetKeptResult,
  keepResult,
  readKeptResult,
  readRecord,
  removeRecord,
  writeRecord,
} from './keptRecords';
import { buildStemsResult, isSavedToLibrary } from './stemsResult';
import { hideStemsNotice, stemsNotify, track, type StemsStore } from './StemsStore';
import type { StemsResult } from './types';
import { convertStemBitDepth } from './wav';

function writeLastResult(result: StemsResult): void {
  writeRecord(LAST_RESULT_KEY, {
    version: 1,
    result: { ...result, stems: result.stems.map((s) => ({ ...s, cachePath: null })) },
  });
}

/** Works on a copy and returns it, with librarySaveError set when it stopped part-way. */
export async function copyStemsToLibrary(
  original: StemsResult,
  read: (path: string) => Promise<Uint8Array> = (path) => fileStem(path).whole(),
): Promise<StemsResult> {
  const result: StemsResult = {
    ...original,
    stems: original.stems.map((s) => ({ ...s })),
    librarySaveError: null,
  };
  debugLog.log('[stems] saveToLibrary: start');
  try {
    const name = `${result.sourceName} Stems`;
    const packs = await listSamplePacks();
    if (result.packId && packs.some((p) => p.id === result.packId)) {
      debugLog.log('[stems] saveToLibrary: reusing pack', result.packId);
    } else {
      const pack = await addSamplePack({
        name,
        description: `Stems separated from "${result.sourceName}" with Stem Splitter.`,
        samples: [],
      });
      debugLog.log('[stems] saveToLibrary: created pack', pack.id);
      // Entries of a pack that is gone cannot be found again: save every stem anew.
      if (result.packId && result.packId !== pack.id) {
        for (const stem of result.stems) stem.entryId = null;
      }
      result.packId = pack.id;
    }
    result.packName = name;
    writeLastResult(result);
    for (const stem of result.stems) {
      if (stem.entryId) {
        debugLog.log('[stems] saveToLibrary: skip already-saved stem', stem.key);
        continue;
      }
      if (!stem.cachePath) throw new Error('The stem files are no longer available.');
      debugLog.log('[stems] saveToLibrary: reading cache', stem.key);
      const wav = convertStemBitDepth(await read(stem.cachePath), result.bitDepth);
      const entry = await appendSampleToPack(result.packId, {
        id: '',
        name: stem.name,
        audioData: wav.bytes,
        sampleRate: wav.sampleRate,
        channels: wav.channels,
        bitDepth: result.bitDepth,
        sourceLabel: 'Stem Splitter',
      });
      stem.entryId = entry.id;
      writeLastResult(result);
      debugLog.log('[stems] saveToLibrary: saved stem', stem.key);
    }
    writeLastResult(result);
    track('stems_library_saved', { stems: result.stems.length });
    debugLog.log('[stems] saveToLibrary: complete');
  } catch (error) {
    const saved = result.stems.filter((s) => s.entryId).length;
    const total = result.stems.length;
    result.librarySaveError =
      saved > 0
        ? `Only ${saved} of ${total} stems reached your library. The rest only live in this session, so export the ones you want to keep.`
        : 'The stems could not be saved to your library.  You can try again, or export the ones you want to keep.';
    debugLog.warn('[stems] saveToLibrary: FAILED', saved, total, describeStemsError(error));
    track('stems_library_save_failed', { saved });
  }
  return result;
}

export { isSavedToLibrary };

export async function saveToLibrary(store: StemsStore): Promise<void> {
  const { result, saving } = store.getState();
  if (!result || saving || isSavedToLibrary(result)) return;
  store.setState({ saving: true });
  try {
    const copy = await copyStemsToLibrary(result);
    // A result replaced meanwhile (split again, another song) keeps its own state.
    if (store.getState().result !== result) {
      store.setState({ saving: false });
      return;
    }
    store.setState({ result: copy, saving: false });
    // Saved whole, the stems come back from the library; until then from the kept job folder.
    if (isSavedToLibrary(copy)) forgetKeptResult(copy.jobId);
    else keepResult(copy);
    if (copy.librarySaveError) {
      stemsNotify({ color: 'red', title: 'Save Incomplete', message: copy.librarySaveError });
    } else {
      stemsNotify({
        color: 'green',
        title: 'Saved to Library',
        message: `"${copy.packName}" is in your sample library.`,
      });
    }
  } catch (error) {
    debugLog.warn('[stems] saveToLibrary action: unexpected error', describeStemsError(error));
    store.setState({ saving: false });
  }
}

export function recordInstrumentalEntry(store: StemsStore, entryId: string): void {
  const { result } = store.getState();
  if (!result) return;
  const next = { ...result, instrumentalEntryId: entryId };
  store.setState({ result: next });
  if (next.packId) writeLastResult(next);
}

// The stores whose last result was brought back (or is being): each store is one run.
const restored = new WeakSet<StemsStore>();

/**
 * The result of the finished job the service kept: the page's record of it when that is the
 * same job (it carries a save made part way), else built from the job's manifest.
 */
async function keptResultOnDisk(fs?: KeptJobFs): Promise<StemsResult | null> {
  const job = await newestKeptJob(fs);
  const record = readKeptResult();
  if (record && record.jobId !== job?.jobId) forgetKeptResult(record.jobId);
  if (!job) return null;
  if (record?.jobId === job.jobId) {
    const sourcePath = record.sourcePath ?? job.manifest.source_path;
    return sourcePath === undefined ? record : { ...record, sourcePath };
  }
  return buildStemsResult(job.manifest, '', readStemsBitDepth(), job.jobId);
}

/**
 * Once per run: brings back the finished split the service kept (not saved or discarded yet)
 * and tells the user, or else the last saved result while its pack holds some of its stems.
 */
export async function restoreLastStemsResult(store: StemsStore, fs?: KeptJobFs): Promise<void> {
  if (restored.has(store)) return;
  restored.add(store);
  try {
    // A stopped split the last run left is known first: a kept job is its result only when
    // that split finished after all.
    await store.restoreInterruptedJob();
    if (store.getState().result || store.getState().job) return;
    const kept = await keptResultOnDisk(fs);
    const lastSaved = readRecord(LAST_RESULT_KEY)?.result as StemsResult | undefined;
    // Saved whole (no record of a part-way save), it comes back from the library below.
    if (kept && !(lastSaved?.jobId === kept.jobId && lastSaved.packId && !kept.packId)) {
      const { result, job, error } = store.getState();
      // The split the last run stopped in finished after all: its result replaces the error.
      const finishedUnseen = error?.stage === 'interrupted' && store.stoppedJobId() === kept.jobId;
      if (result || job || (error && !finishedUnseen)) return;
      keepResult(kept);
      store.setState({ result: kept, error: null });
      if (finishedUnseen) hideStemsNotice('stems-interrupted');
      store.notifyKept(kept, finishedUnseen);
      return;
    }
    const record = readRecord(LAST_RESULT_KEY);
    const saved = record?.result as StemsResult | undefined;
    if (!record || record.version !== 1 || !saved?.packId) return;
    const pack = (await listSamplePacks()).find((p) => p.id === saved.packId);
    if (!pack) {
      removeRecord(LAST_RESULT_KEY);
      return;
    }
    const present = new Set(pack.sampleSummaries.map((s) => s.id));
    const stems = saved.stems.filter((s) => s.entryId && present.has(s.entryId));
    if (stems.length === 0) {
      removeRecord(LAST_RESULT_KEY);
      return;
    }
    if (store.getState().result || store.getState().job) return;
    store.setState({ result: { ...saved, stems, bitDepth: saved.bitDepth ?? 16 } });
  } catch (error) {
    restored.delete(store);
    debugLog.warn('[stems] restoreLastStemsResult failed', describeStemsError(error));
  }
}
