// The two import actions of the packs page: a folder of audio files or a ZIP becomes a new
// pack. They pick, list and size the files, then hand the conversion to the import runner;
// the page passes in its busy guard, its banner and the progress it draws.
import { errorText } from '../../../core';
import { AUDIO_FORMAT_NAMES, type LeftOutFile, NOT_AUDIO_REASON } from '../../../audio';
import { hostFs, openDialog } from '../../../host';
import {
  inParallel,
  packLog,
  OperationCancelledError,
  throwIfCancelled,
  type CancelToken,
  cleanupPartialPack,
  type PackNotice,
} from '../../../library';
import { importIntoNewPack, planFolderImport, type ImportProgress } from '../packImport';
import {
  MAX_IMPORT_FILES,
  MAX_PACK_BYTES,
  isPackAudioFile,
  packDisplayName,
  readPackZip,
} from '../packImportFiles';
import type { PackMutationGuard } from './packMutationGuard';
import { sizeText } from './packPageText';

/** The host facilities an import uses: pickers, folder listing, size and whole-file reads. */
export interface ImportFiles {
  pickFolder(): Promise<string | null>;
  pickZip(): Promise<string | null>;
  listFolder(path: string): Promise<{ name: string; isDirectory: boolean }[]>;
  /** The file's size, or null when it cannot be read. */
  fileSize(path: string): Promise<number | null>;
  readFile(path: string): Promise<Uint8Array>;
}

export const desktopImportFiles: ImportFiles = {
  pickFolder: async () =>
    await openDialog({ title: 'Choose folder of audio files', directory: true }),
  pickZip: async () =>
    await openDialog({
      title: 'Choose a pack .zip',
      filters: [{ name: 'Zip Archive', extensions: ['zip'] }],
    }),
  listFolder: async (path) =>
    (await hostFs.readDir(path)).map((e) => ({ name: e.name, isDirectory: e.isDirectory })),
  fileSize: async (path) => {
    try {
      return (await hostFs.stat(path)).size;
    } catch {
      return null;
    }
  },
  readFile: (path) => hostFs.readFile(path),
};

/** What an import shows on the page while it runs and when it ends. */
export interface ImportView {
  token: CancelToken;
  setImporting(on: boolean): void;
  setProgress(progress: ImportProgress | null): void;
  setNotice(text: string | null): void;
  /** The files the import left out, each with its reason (an empty list clears them). */
  showNotAdded?(files: LeftOutFile[]): void;
  showError(text: string): void;
  notify(notice: PackNotice): void;
  /** The list is read again and the new pack selected ('' selects none). */
  landed(packId: string): Promise<void>;
}

const CAP_TEXT = '2.0 GB';
const SIZE_READS_IN_FLIGHT = 16;
const lastSegment = (path: string) =>
  path
    .split(/[/\\]/)
    .filter((s) => s.length > 0)
    .pop();

type Kind = 'Folder' | 'Zip';

/** Shows the new pack; a cancel that arrives while the list reloads still removes it. */
async function land(kind: Kind, view: ImportView, packId: string, packName: string) {
  await view.landed(packId);
  if (!view.token.cancelled) return;
  packLog('info', `${kind} import cancelled; cleaning up partial pack`);
  await cleanupPartialPack({
    packId,
    packName,
    logTag: 'SamplePacks',
    context: 'cancelled',
    notify: view.notify,
  });
  await view.landed('');
  throwIfCancelled(view.token);
}

async function runImport(
  kind: Kind,
  guard: PackMutationGuard,
  view: ImportView,
  body: () => Promise<void>,
): Promise<void> {
  if (!guard.tryStart(kind === 'Folder' ? 'folder import' : 'zip import')) return;
  view.token.cancelled = false;
  view.setNotice(null);
  view.showNotAdded?.([]);
  view.setImporting(true);
  view.setProgress(null);
  try {
    await body();
  } catch (error) {
    // The runner has removed a created pack and logged the cancellation already.
    if (!(error instanceof OperationCancelledError)) {
      const message = errorText(error);
      view.showError(message || `${kind} import failed`);
    }
  } finally {
    view.setImporting(false);
    view.setProgress(null);
    view.token.cancelled = false;
    guard.end();
  }
}

export function importPackFromFolder(
  files: ImportFiles,
  guard: PackMutationGuard,
  view: ImportView,
): Promise<void> {
  const { token } = view;
  return runImport('Folder', guard, view, async () => {
    const folder = await files.pickFolder();
    throwIfCancelled(token);
    if (!folder) return;
    const listing = await files.listFolder(folder);
    throwIfCancelled(token);
    const plainFiles = listing.filter((e) => !e.isDirectory && !e.name.startsWith('.'));
    const names = plainFiles.filter((e) => isPackAudioFile(e.name)).map((e) => e.name);
    const notAudio = plainFiles
      .filter((e) => !isPackAudioFile(e.name))
      .map((e) => ({ filename: e.name, reason: NOT_AUDIO_REASON }));
    view.showNotAdded?.(notAudio);
    if (names.length === 0) {
      view.showError(`No audio files found in that folder (${AUDIO_FORMAT_NAMES})`);
      return;
    }
    // Sizes are asked a few at a time: one by one, a folder of hundreds of files kept the
    // user waiting on a round trip per file before anything happened.
    const sized = await inParallel(names, SIZE_READS_IN_FLIGHT, async (name) => {
      throwIfCancelled(token);
      return { name, size: (await files.fileSize(`${folder}/${name}`)) ?? 0 };
    });
    throwIfCancelled(token);
    const plan = planFolderImport(sized);
    if (plan.chosen.length === 0) {
      view.showError(`All files in that folder exceed the per-pack size limit (${CAP_TEXT}).`);
      return;
    }
    let notice = plan.notice;
    view.setNotice(notice);
    throwIfCancelled(token);
    const folderName = lastSegment(folder);
    const packName = folderName ?? 'Imported Pack';
    const outcome = await importIntoNewPack({
      kind: 'Folder',
      packName,
      // The folder's name only: its full path would travel into exported READMEs.
      description: `Imported from ${folderName ?? 'a folder'}`,
      items: plan.chosen.map((file) => ({
        fileName: file.name,
        displayName: packDisplayName(file.name),
        load: () => files.readFile(`${folder}/${file.name}`),
      })),
      token,
      onProgress: view.setProgress,
      notify: view.notify,
    });
    view.showNotAdded?.([...notAudio, ...outcome.unreadable]);
    const k = outcome.leftOutForSize;
    if (k > 0) {
      const extra = `${k} ${k === 1 ? 'file' : 'files'} skipped after decoding to keep the pack under ${CAP_TEXT}.`;
      notice = notice ? `${notice}  ${extra}` : extra;
      view.setNotice(notice);
    }
    if (!outcome.packId) {
      view.showError('Nothing in that folder could be added to a pack');
      return;
    }
    await land('Folder', view, outcome.packId, packName);
    packLog(
      'info',
      `Folder import landed ${outcome.stored} of ${plan.chosen.length} samples in pack ${outcome.packId}`,
    );
  });
}

export function importPackFromZip(
  files: ImportFiles,
  guard: PackMutationGuard,
  view: ImportView,
): Promise<void> {
  const { token } = view;
  return runImport('Zip', guard, view, async () => {
    const path = await files.pickZip();
    throwIfCancelled(token);
    if (!path) return;
    const size = await files.fileSize(path);
    if (size !== null && size > MAX_PACK_BYTES) {
      view.showError(
        `That zip is too large to import (${sizeText(size)}).  The limit is ${CAP_TEXT}.`,
      );
      return;
    }
    const bytes = await files.readFile(path);
    throwIfCancelled(token);
    const archive = readPackZip(bytes);
    if (archive.sources.length === 0) {
      view.showNotAdded?.(archive.leftOut);
      view.showError(`That zip has no importable audio (${AUDIO_FORMAT_NAMES})`);
      return;
    }
    const taken = archive.sources.slice(0, MAX_IMPORT_FILES);
    const zipName = lastSegment(path) ?? 'pack.zip';
    const packName = archive.packName ?? (zipName.replace(/\.zip$/i, '') || 'Imported Pack');
    throwIfCancelled(token);
    const outcome = await importIntoNewPack({
      kind: 'Zip',
      packName,
      description: `Imported from ${zipName}`,
      items: taken.map((source) => ({
        fileName: source.originalName,
        displayName: source.displayName,
        rootNote: source.rootNote,
        load: source.load,
      })),
      token,
      onProgress: view.setProgress,
      notify: view.notify,
    });
    view.showNotAdded?.([...archive.leftOut, ...outcome.unreadable]);
    const parts = [];
    if (archive.sources.length > taken.length) {
      parts.push(
        `That zip has ${archive.sources.length} files; only the first ${taken.length} were imported (limit ${MAX_IMPORT_FILES}).`,
      );
    }
    if (outcome.leftOutForSize > 0) {
      parts.push(`${outcome.leftOutForSize} skipped to keep the pack under ${CAP_TEXT}.`);
    }
    if (parts.length > 0) view.setNotice(parts.join('  '));
    if (!outcome.packId) {
      view.showError('Nothing in that zip could be added to a pack');
      return;
    }
    await land('Zip', view, outcome.packId, packName);
    packLog(
      'info',
      `Zip import landed ${outcome.stored} of ${taken.length} samples in pack ${outcome.packId}`,
    );
  });
}
