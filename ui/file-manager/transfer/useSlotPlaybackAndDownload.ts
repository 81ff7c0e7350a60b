// Playing and saving device sounds for the user: preview on the device or the computer,
// browsing rows and tabs with the arrow keys, the preview of a row held under a drag, and
// saving one WAV, a selection into a folder, or a ZIP.
import { notifications } from '@mantine/notifications';
import {
  appAnalytics,
  errorText,
  fileNameOfPath,
  saveStreamed,
  sessionLog,
  shareFile,
  toErrorInfo,
  writeZip,
  type Delivery,
} from '../../core';
import { hostFs, isDesktopHost, joinPaths, openDialog, resolveDirectory } from '../../host';
import type { FileManagerController, PlaybackLocation } from '../loader/FileManagerController';
import type { SlotCategory, SlotMap } from '../model/slotModel';
import { neighbourCategory, neighbourRow } from '../model/slotSelection';
import { createWavFile, uniqueSoundFileNames } from './soundFiles';

const WAV_FILTER = [{ name: 'WAV Audio', extensions: ['wav'] }];
const ZIP_FILTER = [{ name: 'ZIP Archive', extensions: ['zip'] }];

/** A download into a folder that stopped: what was saved before the failure, then why. */
function bulkDownloadFailureText(reason: string, saved: number, total: number): string {
  return saved > 0 ? `Saved ${saved} of ${total} sounds to the folder. ${reason}` : reason;
}

function slotNames(controller: FileManagerController, slots: number[]): string[] {
  const files = controller.getState().files;
  return uniqueSoundFileNames(
    slots.map((slot) => {
      const row = files.find((f) => f.slot === slot);
      return { slot, name: row?.sampleName || row?.metadata?.name || '' };
    }),
  );
}

export type BrowseKey = 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown';

export interface SlotPlaybackAndDownloadOptions {
  controller: FileManagerController;
  /** The demo device: nothing plays. */
  readOnly: boolean;
  location: PlaybackLocation;
  /** Play a row as soon as the arrow keys choose it. */
  autoPreview: boolean;
  /** What the arrow keys move through, and how they move the page. */
  browse: {
    table: readonly SlotCategory[];
    currentTab: string;
    rows: readonly number[];
    slotMap: SlotMap;
    showOnlyUsed: boolean;
    selected: ReadonlySet<number>;
    changeTab: (tab: string) => void;
    /** Selects the slot alone (none: clears the selection). */
    selectOnly: (slot: number | null) => void;
    /** The row a Shift-click extends a range from. */
    setLastClicked: (slot: number) => void;
    /** Scrolls the table back to its top (a new tab). */
    scrollToTop: () => void;
    /** Brings a row into view, keeping the rows after it visible. */
    scrollNear: (slot: number) => void;
  };
}

export function useSlotPlaybackAndDownload(options: SlotPlaybackAndDownloadOptions) {
  const { controller, readOnly, location, autoPreview, browse } = options;

  const handlePlay = (slot: number) => {
    if (readOnly) return;
    void controller.play(slot, location);
  };

  // Left and right go to the neighbouring tab's first row, up and down to the next row.
  const handleArrowKey = (key: BrowseKey) => {
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      const next = neighbourCategory(
        browse.table,
        browse.currentTab,
        key === 'ArrowLeft' ? -1 : 1,
        browse.slotMap,
        browse.showOnlyUsed,
      );
      if (!next) return;
      browse.changeTab(next.tab);
      browse.selectOnly(next.slot);
      browse.scrollToTop();
      if (next.slot != null && autoPreview) handlePlay(next.slot);
      return;
    }
    if (browse.selected.size !== 1) return;
    const next = neighbourRow(
      browse.rows,
      browse.slotMap,
      [...browse.selected][0],
      key === 'ArrowUp' ? -1 : 1,
    );
    if (next == null) return;
    browse.selectOnly(next);
    browse.setLastClicked(next);
    browse.scrollNear(next);
    if (autoPreview) handlePlay(next);
  };

  /** A sound held under a dragged row plays until the drag moves on. */
  const dragPreview = {
    onPreview: (slot: number) => {
      if (controller.getState().playingSlot !== slot) handlePlay(slot);
    },
    onStopPreview: () => void controller.stopPreview(location),
  };

  const handleDownload = async (slot: number) => {
    const row = controller.getState().files.find((f) => f.slot === slot);
    if (!row) return;
    sessionLog(
      'info',
      `[FileManager] Download started: slot=${slot}, nodeId=${row.nodeId}, size=${row.size}`,
    );
    try {
      const [fileName] = slotNames(controller, [slot]);
      await controller.downloadSlots([slot], {
        fromStore: false,
        outcome: 'Nothing was saved.',
        write: async (_i, _name, wav) => {
          sessionLog('info', `[FileManager] Download complete: slot=${slot}, bytes=${wav.length}`);
          const result = await shareFile(wav, fileName, WAV_FILTER);
          if (result !== 'cancelled')
            void appAnalytics.trackFileDownloaded({ fileCount: 1, hasPCMData: wav.length > 44 });
        },
      });
    } catch (error) {
      const text = errorText(error, 'Download failed');
      sessionLog('error', `[FileManager] Download failed: slot=${slot}, error=${text}`);
      controller.setError(text);
      void appAnalytics.trackError('download_failed', 'file_manager', toErrorInfo(error));
    }
  };

  const downloadToFolder = async (slots: number[]) => {
    const folder = await openDialog({
      directory: true,
      multiple: false,
      defaultPath: await resolveDirectory('download').catch(() => undefined),
      title: 'Choose folder for downloads',
    });
    if (!folder) return;
    const names = slotNames(controller, slots);
    sessionLog('info', `[FileManager] Bulk download started: count=${slots.length}`);
    let written = 0;
    try {
      await controller.downloadSlots(slots, {
        fromStore: false,
        outcome: 'It and the sounds after it were not saved.',
        write: async (i, _name, wav) => {
          await hostFs.writeFile(await joinPaths(folder, names[i]), wav);
          written++;
        },
      });
      sessionLog('info', `[FileManager] Bulk download complete: count=${slots.length}`);
      void appAnalytics.trackFileDownloaded({ fileCount: slots.length, hasPCMData: true });
    } catch (error) {
      const text = errorText(error, 'Bulk download failed');
      sessionLog('error', `[FileManager] Bulk download failed: error=${text}`);
      controller.setError(bulkDownloadFailureText(text, written, slots.length));
      void appAnalytics.trackError('bulk_download_failed', 'file_manager', toErrorInfo(error));
    }
  };

  const handleZipExport = async (slots: number[]) => {
    const names = slotNames(controller, slots);
    const files: { name: string; data: Uint8Array }[] = [];
    // Written to the chosen file as it is made, never whole in memory.
    const save = () => saveStreamed('samples.zip', ZIP_FILTER, (write) => writeZip(files, write));
    let saved: Delivery | undefined;
    try {
      await controller.downloadSlots(slots, {
        fromStore: true,
        outcome: 'No ZIP was saved.',
        write: async (i, _name, wav) => {
          files.push({ name: names[i], data: wav });
        },
        // without a save dialog the ZIP goes to the browser while the sample store commits;
        // the desktop asks where to save only once the run is over, as it always did
        afterLast: isDesktopHost()
          ? undefined
          : async () => {
              saved = await save();
            },
      });
      const result = saved ?? (await save());
      if (result.outcome !== 'cancelled') {
        void appAnalytics.trackFileDownloaded({ fileCount: files.length, hasPCMData: true });
        notifications.show({
          color: 'green',
          title: 'ZIP Saved',
          message: `${files.length} ${files.length === 1 ? 'sample' : 'samples'} saved to ${result.path ? fileNameOfPath(result.path) : 'samples.zip'}.`,
          autoClose: 3000,
        });
      }
    } catch (error) {
      controller.setError(errorText(error, 'ZIP export failed'));
    }
  };

  /**
   * The selection's "Download": files into a chosen folder where the host can write one; a
   * browser page cannot, so it hands over the single sound, or one ZIP for several.
   */
  const handleBulkDownload = (slots: number[]) => {
    if (isDesktopHost()) return downloadToFolder(slots);
    return slots.length === 1 ? handleDownload(slots[0]) : handleZipExport(slots);
  };

  return {
    createWavFile,
    handlePlay,
    handleArrowKey,
    dragPreview,
    handleDownload,
    handleBulkDownload,
    handleZipExport,
  };
}
