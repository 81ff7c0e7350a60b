// The stems store's records and the native service's answers the UI reads.

export type StemsStage = 'preparing' | 'separating' | 'writing';

export interface StemsLicence {
  name: string;
  version: string;
  text: string;
}

export interface StemsCatalogueModel {
  id: string;
  label: string;
  description: string;
  fileName?: string;
  /** The stem keys the pack writes, in the service's output order ("drums", "bass", ...). */
  stems: string[];
  sizeBytes: number;
  sha256: string;
  originUrl: string | null;
  originLabel: string;
  acceptanceVersion: number;
  licence: StemsLicence;
}

export type StemsModelState = 'present' | 'absent' | 'corrupt' | 'unsupported';

export interface StemsModelEntry {
  name: string;
  state: StemsModelState;
  size_bytes: number;
  matches_catalogue: boolean;
  catalogue: StemsCatalogueModel;
}

export interface StemsModelStatus {
  models: StemsModelEntry[];
  sidecar_available: boolean;
}

export interface StemsMeasurement {
  elapsedMs: number;
  peakResidentBytes: number;
  runtime?: { engine: string; onnxThreads: number | null; totalMemoryBytes: number | null };
}

export interface SeparationResult {
  source_name: string;
  /** Named by a kept job's manifest.json, not by the command's answer. */
  source_path?: string;
  model: string;
  duration_seconds: number | null;
  stems: { key: string; path: string }[];
  measurement?: StemsMeasurement;
}

export interface PreparedSource {
  path: string;
  name: string;
  durationSeconds: number | null;
  staged: boolean;
}

export interface StemsRegion {
  start: number;
  end: number;
}

export interface StemsDraft {
  sourcePath: string | null;
  sourceName: string | null;
  sourceDuration: number | null;
  region: StemsRegion | null;
  selectedModel: string | null;
}

export interface StemsDownloadState {
  model: string;
  received: number;
  total: number;
}

export interface StemsJob {
  jobId: string;
  sourcePath: string;
  sourceName: string;
  durationSeconds: number | null;
  pct: number;
  stage: StemsStage;
  startedAt: number;
  lastEventAt: number;
  /** When separating began and at what pct: the estimate measures the work from there. */
  workFrom?: { at: number; pct: number };
  /** When pct last rose while separating or writing, and to what. */
  workAt?: { at: number; pct: number };
  /**
   * A split stopped just before is still ending in the service, which starts this one only
   * after it: set from the start until that split's call settles or this one reports.
   */
  waitingForStopped?: true;
}

export interface StemsError {
  stage: StemsStage | 'interrupted';
  message: string;
  /** No splitter pack is installed: the way on is installing one, not trying again. */
  needsPack?: true;
  /** The audio is longer than can be split at once: trying it again fails the same way. */
  tooLong?: true;
}

export interface StemsResultStem {
  key: string;
  name: string;
  cachePath: string | null;
  entryId: string | null;
}

export interface StemsResult {
  sourceName: string;
  jobId: string;
  model: string;
  durationSeconds: number | null;
  completedAt: number;
  bitDepth: 16 | 24;
  packId: string | null;
  packName: string | null;
  stems: StemsResultStem[];
  librarySaveError: string | null;
  instrumentalEntryId?: string;
  /** The file the split read (absent from results saved before it was kept). */
  sourcePath?: string | null;
}

export interface StemsStoreState {
  modelStatus: StemsModelStatus | null;
  modelStatusFailed: boolean;
  importing: boolean;
  downloading: StemsDownloadState | null;
  saving: boolean;
  deleting: string | null;
  job: StemsJob | null;
  result: StemsResult | null;
  error: StemsError | null;
  lastSourcePath: string | null;
  lastSourceName: string | null;
  draft: StemsDraft;
}
