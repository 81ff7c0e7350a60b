// The update check's records: the service's answer as its schema reads it, the result of a
// download and its progress.
import type * as z from 'zod';
import type { UpdateDownloadRecord, UpdateInfoRecord } from './updateRecords';

export type UpdateDownload = z.output<typeof UpdateDownloadRecord>;

export type UpdateInfo = z.output<typeof UpdateInfoRecord>;

export interface UpdateDownloadResult {
  success: boolean;
  filePath?: string;
  verified: boolean;
  error?: string;
}

export interface DownloadProgress {
  downloadedBytes: number;
  totalBytes: number;
  percentage: number;
}

export type Severity = 'critical' | 'recommended' | 'optional';

export const severityOf = (info: Pick<UpdateInfo, 'severity'>): Severity =>
  info.severity === 'critical' || info.severity === 'recommended' ? info.severity : 'optional';
