// Tells the connection the sample count and storage use the page's rows show, so the header's
// storage meter follows the uploads, deletions and restores made here rather than keeping the
// figures read when the device connected.
import { useEffect } from 'react';
import type { CachedFileEntry } from '../../device';

export interface DeviceFigureSink {
  state: { sampleCount: number | null; storageUsed: number | null };
  setSampleCount(count: number): void;
  setStorageUsed(bytes: number): void;
}

export interface RowFigures {
  count: number;
  used: number;
}

export function rowFigures(files: readonly CachedFileEntry[]): RowFigures {
  let used = 0;
  for (const file of files) used += file.size;
  return { count: files.length, used };
}

/**
 * Reports the rows' figures while `report` holds: rows of the connected device are shown, or
 * its listing has finished with none. A running transfer holds the report back until it ends,
 * so the header is not redrawn for every file moved.
 */
export function useReportDeviceFigures(
  sink: { current: DeviceFigureSink },
  files: readonly CachedFileEntry[],
  report: boolean,
): void {
  const { count, used } = rowFigures(files);
  useEffect(() => {
    if (!report) return;
    const api = sink.current;
    if (api.state.sampleCount !== count) api.setSampleCount(count);
    if (api.state.storageUsed !== used) api.setStorageUsed(used);
  }, [sink, report, count, used]);
}
