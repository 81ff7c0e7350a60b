// What ui/core offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export {
  BoundedZip,
  INFLATE_OVERSHOOT,
  listZipEntries,
  readZipEntries,
  type ZipEntryInfo,
  ZipReadError,
  type ZipReadStats,
} from './archives/boundedZip';
export { crc32, matchesDeviceChecksum } from './archives/crc32';
export {
  writeZip,
  zipBytes,
  type ZipEntry,
  type ZipMember,
  type ZipOptions,
} from './archives/zipWriter';
export { type AnalyticsAdapter, appAnalytics, setAnalyticsAdapter } from './diagnostics/analytics';
export {
  type ErrorKind,
  errorKind,
  errorName,
  errorText,
  isErrorOfKind,
  KindedError,
} from './diagnostics/errors';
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
} from './diagnostics/eventLog';
export {
  clearSessionLogForTests,
  getSessionLogEntries,
  isSessionLogVerbose,
  sessionLog,
  toErrorInfo,
} from './diagnostics/sessionLog';
export {
  fileNameOfPath,
  replaceDisallowedCharacters,
  safeFileBaseName,
  shownFileName,
} from './files/fileNames';
export {
  type AppDataFolder,
  type AppDataFolderStore,
  type BulkFileIO,
  createAppDataFolderStore,
  joinPath,
  LIBRARY_ROOTS,
  libraryWriteQueue,
  resolveStoredDir,
} from './files/libraryStorage';
export {
  deliverFile,
  type Delivery,
  SaveFailedError,
  shareFile,
  type ShareResult,
} from './files/shareFile';
export { saveStreamed } from './files/streamedSave';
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
  CHECKLIST_KEYS,
  markBatchProcessed,
  markFirstExportCompleted,
  markFirstSampleCreated,
  markInsightsSeen,
  markSampleImported,
  markSentToDevice,
} from './help/checklistMarks';
export {
  hasBlockingModal,
  registerBlockingModal,
  unregisterBlockingModal,
  useTourAction,
} from './help/tourSignals';
export { APP_URLS } from './outside/appUrls';
export {
  boundedJsonWork,
  JsonDepthError,
  MAX_JSON_DEPTH,
  parseBoundedJson,
} from './outside/boundedJson';
export { openExternalUrl } from './outside/openExternalUrl';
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
} from './outside/records';
export { getEndpoint } from './outside/serviceEndpoints';
export { decodeUtf8Strict, NotUtf8Error } from './outside/strictUtf8';
export {
  registerIntegration,
  registerProvider,
  registerRecoverableTool,
  type SessionSummary,
  shellIntegrations,
} from './registry';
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
export { APP_VERSION } from './settings/constants';
export { useCookieState } from './settings/cookies';
export { isEditorModeHidden, isFeatureDisabled, isFeatureHidden } from './settings/featureFlags';
export {
  detectHostOs,
  isIOS,
  isMobile,
  isMobilePlatform,
  isNativeHost,
  isPhone,
  type UserAgentOs,
} from './settings/platform';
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
} from './settings/preferences';
export { registerLibraryRescan } from './startup/libraryRescan';
export { forgetPageEndsForTests, pageEndsBeforeThisPage } from './startup/pageRestarts';
export { registerStartupSweep } from './startup/startupSweeps';
export {
  registerStorageMigration,
  resetStorageMigrationForTests,
  runStorageMigration,
} from './startup/storageMigration';
export { TRANSFER_REDRAW_MS, transferRedraws } from './state/batchedNotifier';
export { ProgressChannel } from './state/progressChannel';
export { useLatest } from './state/useLatest';
export { useNarrowLayout } from './state/useNarrowLayout';
export { useTransitionStore } from './state/useTransitionStore';
export { createValueStore, Listeners, useValueStore } from './state/valueStore';
export { belowStatusRegion } from './theme/NoticeTray';
export { ThemeContextProvider, useTheme } from './theme/ThemeContext';
export { onPage } from './theme/noticeFold';
export { THEMES } from './theme/themes';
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
