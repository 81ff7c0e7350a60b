export interface UpdateDownload {
  url: string;
  size: number;
  sha256: string;
}

export interface UpdateInfo {
  updateAvailable: boolean;
  latestVersion: string;
  currentVersion: string;
  severity?: string;
  message?: string;
  releaseNotes?: string;
  downloads?: Record<string, Record<string, UpdateDownload>>;
}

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
