// What ui/core offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { type AnalyticsAdapter, appAnalytics, setAnalyticsAdapter } from './analytics';
export { APP_URLS } from './appUrls';
export { TRANSFER_REDRAW_MS, transferRedraws } from './batchedNotifier';
export { boundedJsonWork, JsonDepthError, MAX_JSON_DEPTH, parseBoundedJson } from './boundedJson';
export {
  BoundedZip,
  INFLATE_OVERSHOOT,
  listZipEntries,
  readZipEntries,
  type ZipEntryInfo,
  ZipReadError,
  type ZipReadStats,
} from './boundedZip';
export {
  CHECKLIST_KEYS,
  markBatchProcessed,
  markFirstExportCompleted,
  markFirstSampleCreated,
  markInsightsSeen,
  markSampleImported,
  markSentToDevice,
} from './checklistMarks';
export { APP_VERSION } from './constants';
export { useCookieState } from './cookies';
export { crc32, matchesDeviceChecksum } from './crc32';
export {
  type ErrorKind,
  errorKind,
  errorName,
  errorText,
  isErrorOfKind,
  KindedError,
} from './errors';
export {
  CACHE_STORE,
  DEFAULT_RETENTION_YEARS,
  eventLog,
  getEvents,
  getInsightsDB,
  type InsightsEvent,
  type InsightsEventType,
  logEvent,
  pruneEventsOlderThan,
  resetEventLogForTests,
} from './eventLog';
export { isEditorModeHidden, isFeatureDisabled, isFeatureHidden } from './featureFlags';
export {
  fileNameOfPath,
  replaceDisallowedCharacters,
  safeFileBaseName,
  shownFileName,
} from './fileNames';
export { type BatchFileOrigin, type BatchIntake, batchIntake } from './handoffs/batchIntake';
export { type BackupSummary, type DeviceBackups, deviceBackups } from './handoffs/deviceBackups';
export type { DeviceSoundRecord } from './handoffs/deviceSoundRecord';
export { editorFileFromStems } from './handoffs/editorFileFromStems';
export {
  fileManagerIntake,
  type PendingBatchSample,
  type PendingBatchUpload,
  type PendingUpload,
  type SampleFormat,
  type WriteBackSample,
} from './handoffs/fileManagerIntake';
export { fullDeviceBackup, type HeldDeviceJob } from './handoffs/fullDeviceBackup';
export {
  type ListProjectSets,
  projectSetList,
  type ProjectSetSummary,
} from './handoffs/projectSetList';
export {
  projectSharing,
  type ProjectSharingService,
  type PublishRun,
} from './handoffs/projectSharing';
export {
  type BitDepthSetting,
  type DeviceOrigin,
  type EditorIntakeStep,
  type EditorMode,
  type EditorParamKey,
  type LoadedAudioInfo,
  type LoadFilePayload,
  SAMPLE_EDITOR_ROUTE,
  type SampleEditorIntake,
  sampleEditorIntake,
  useSampleEditorIntake,
} from './handoffs/sampleEditorIntake';
export { type SampleEditorLoader, sampleEditorLoader } from './handoffs/sampleEditorLoader';
export {
  saveProjectDialog,
  SaveProjectToLibraryDialog,
  type SaveProjectToLibraryModalProps,
} from './handoffs/saveProjectDialog';
export { stemSplitterStatus } from './handoffs/stemSplitterStatus';
export {
  autoSamplerRoute,
  backupRestoreRoute,
  batchProcessorRoute,
  fileManagerRoute,
  insightsRoute,
  KEEP_SCROLL,
  projectLibraryRoute,
  projectSetsRoute,
  projectViewerRoute,
  sampleEditorRoute,
  samplePacksRoute,
  stemSplitterRoute,
  velloranNetworkRoute,
} from './handoffs/toolRoute';
export { buildSlotSettingEdits } from './handoffs/writeBackEdits';
export {
  type AppDataFolder,
  type AppDataFolderStore,
  type BulkFileIO,
  createAppDataFolderStore,
  joinPath,
  LIBRARY_ROOTS,
  libraryWriteQueue,
  resolveStoredDir,
} from './libraryStorage';
export { openExternalUrl } from './openExternalUrl';
export {
  detectHostOs,
  isIOS,
  isMobile,
  isMobilePlatform,
  isNativeHost,
  isPhone,
  type UserAgentOs,
} from './platform';
export {
  type AutoSamplerDevicePreferences,
  type AutoSamplerProcessingPreferences,
  BROWSER_PREFERENCES_KEY,
  clearEditorDefaults,
  getAutoSamplerDevicePreferences,
  getAutoSamplerProcessingPreferences,
  getRecycleBinRetentionDays,
  loadEditorDefaults,
  loadPreferences,
  saveEditorDefaults,
  savePreferences,
  setAutoSamplerDevicePreferences,
  setAutoSamplerProcessingPreferences,
  updatePreferences,
} from './preferences';
export { ProgressChannel } from './progressChannel';
export {
  byteArraySchema,
  checkRecord,
  duplicateKeyFaults,
  faultsText,
  readRecord,
  RecordDamageError,
  type RecordFault,
  type RecordReading,
  wherePath,
} from './records';
export {
  registerIntegration,
  registerProvider,
  registerRecoverableTool,
  type SessionSummary,
  shellIntegrations,
} from './registry';
export { getEndpoint } from './serviceEndpoints';
export {
  clearSessionLogForTests,
  getSessionLogEntries,
  isSessionLogVerbose,
  sessionLog,
  toErrorInfo,
} from './sessionLog';
export {
  readSavedSession,
  type RecoverableSession,
  savedSessionName,
  sessionDamage,
  type SessionFinding,
  SessionRestoreError,
} from './sessions/sessionRecord';
export {
  getMostRecentSession,
  getSessionAudio,
  hasSessionAudio,
  resetSessionStoreForTests,
  type SessionAudioItem,
} from './sessions/sessionStore';
export { createSessionPersistence, useSessionPersistence } from './sessions/useSessionPersistence';
export {
  deliverFile,
  type Delivery,
  SaveFailedError,
  shareFile,
  type ShareResult,
} from './shareFile';
export { registerLibraryRescan } from './startup/libraryRescan';
export { forgetPageEndsForTests, pageEndsBeforeThisPage } from './startup/pageRestarts';
export { registerStartupSweep } from './startup/startupSweeps';
export {
  registerStorageMigration,
  resetStorageMigrationForTests,
  runStorageMigration,
} from './startup/storageMigration';
export { saveStreamed } from './streamedSave';
export { decodeUtf8Strict, NotUtf8Error } from './strictUtf8';
export { belowStatusRegion } from './theme/NoticeTray';
export { ThemeContextProvider, useTheme } from './theme/ThemeContext';
export { onPage } from './theme/noticeFold';
export { THEMES } from './theme/themes';
export {
  hasBlockingModal,
  registerBlockingModal,
  unregisterBlockingModal,
  useTourAction,
} from './tourSignals';
export { useLatest } from './useLatest';
export { useNarrowLayout } from './useNarrowLayout';
export { useTransitionStore } from './useTransitionStore';
export { createValueStore, Listeners, useValueStore } from './valueStore';
export { ContextualHelpProvider, HelpHover, useContextualHelp } from './widgets/ContextualHelp';
export { DiscardChangesModal } from './widgets/DiscardChangesModal';
export { FilesNotAddedNotice, filesNotAddedTitle } from './widgets/FilesNotAddedNotice';
export { Knob } from './widgets/Knob';
export { LineIcon } from './widgets/LineIcon';
export { type LeftOutRecord, RecordsLeftOut } from './widgets/RecordsLeftOut';
export { RefusalWithOffer } from './widgets/RefusalWithOffer';
export { SelectModeToggle } from './widgets/SelectModeToggle';
export { WarningAlert } from './widgets/WarningAlert';
export {
  formatPan,
  formatSemitones,
  parseDecibels,
  parsePan,
  parseSemitones,
} from './widgets/formatters';
export {
  filledBadgeColour,
  useErrorTextColour,
  useStatusTextColour,
} from './widgets/statusTextColour';
export { writeZip, zipBytes, type ZipEntry, type ZipMember, type ZipOptions } from './zipWriter';
