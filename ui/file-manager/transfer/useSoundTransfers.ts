// Saving device sounds for the user: one WAV, a selection into a folder, or a ZIP.
import { notifications } from '@mantine/notifications';
import { appAnalytics, saveStreamed, sessionLog, shareFile, writeStoredZip } from '../../core';
import { hostFs, isDesktopHost, joinPaths, openDialog, resolveDirectory } from '../../host';
import type { FileManagerController } from '../loader/FileManagerController';
import { uniqueSoundFileNames } from './soundFiles';

const WAV_FILTER = [{ name: 'WAV Audio', extensions: ['wav'] }];
const ZIP_FILTER = [{ name: 'ZIP Archive', extensions: ['zip'] }];

const errorText = (error: unknown, fallback: string) =>
  (error instanceof Error ? error.message : String(error ?? '')) || fallback;
const errorInfo = (error: unknown) => ({
  message: errorText(error, ''),
  stack: error instanceof Error ? error.stack : undefined,
});

function slotNames(controller: FileManagerController, slots: number[]): string[] {
  const files = controller.getState().files;
  return uniqueSoundFileNames(
    slots.map((slot) => {
      const row = files.find((f) => f.slot === slot);
      return { slot, name: row?.sampleName || row?.metadata?.name || '' };
    }),
  );
}

export function useSoundTransfers(controller: FileManagerController) {
  const downloadOne = async (slot: number) => {
    const row = controller.getState().files.find((f) => f.slot === slot);
    if (!row) return;
    sessionLog(
      'info',
      `[FileManager] Download started: slot=${slot}, nodeId=${row.nodeId}, size=${row.size}`,
    );
    try {
      const [fileName] = slotNames(controller, [slot]);
      await controller.downloadSlots([slot], false, async (_i, _name, wav) => {
        sessionLog('info', `[FileManager] Download complete: slot=${slot}, bytes=${wav.length}`);
        const result = await shareFile(wav, fileName, WAV_FILTER);
        if (result !== 'cancelled')
          void appAnalytics.trackFileDownloaded({ fileCount: 1, hasPCMData: wav.length > 44 });
      });
    } catch (error) {
      const text = errorText(error, 'Download failed');
      sessionLog('error', `[FileManager] Download failed: slot=${slot}, error=${text}`);
      controller.setError(text);
      void appAnalytics.trackError('download_failed', 'file_manager', errorInfo(error));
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
    try {
      await controller.downloadSlots(slots, false, async (i, _name, wav) => {
        await hostFs.writeFile(await joinPaths(folder, names[i]), wav);
      });
      sessionLog('info', `[FileManager] Bulk download complete: count=${slots.length}`);
      void appAnalytics.trackFileDownloaded({ fileCount: slots.length, hasPCMData: true });
    } catch (error) {
      const text = errorText(error, 'Bulk download failed');
      sessionLog('error', `[FileManager] Bulk download failed: error=${text}`);
      controller.setError(text);
      void appAnalytics.trackError('bulk_download_failed', 'file_manager', errorInfo(error));
    }
  };

  const downloadZip = async (slots: number[]) => {
    const names = slotNames(controller, slots);
    const files: { name: string; data: Uint8Array }[] = [];
    try {
      await controller.downloadSlots(slots, true, async (i, _name, wav) => {
        files.push({ name: names[i], data: wav });
      });
      // Written to the chosen file as it is made, never whole in memory.
      const result = await saveStreamed('samples.zip', ZIP_FILTER, (write) =>
        writeStoredZip(files, write),
      );
      if (result !== 'cancelled') {
        void appAnalytics.trackFileDownloaded({ fileCount: files.length, hasPCMData: true });
        notifications.show({
          color: 'green',
          title: 'ZIP Saved',
          message: `${files.length} ${files.length === 1 ? 'sample' : 'samples'} saved to samples.zip.`,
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
  const downloadSelection = (slots: number[]) => {
    if (isDesktopHost()) return downloadToFolder(slots);
    return slots.length === 1 ? downloadOne(slots[0]) : downloadZip(slots);
  };

  return { downloadOne, downloadSelection, downloadZip };
}
