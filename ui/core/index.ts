// The foundation's public names: what audio, device, the tools and the shell import.
export {
  forwardToNativeLog,
  sessionLog,
  getSessionLogCount,
  getSessionLogEntries,
  isSessionLogVerbose,
  setSessionLogVerbose,
  formatSessionLog,
  redactPaths,
  toErrorInfo,
  getSessionDurationSeconds,
  formatSessionDuration,
  installConsoleCapture,
  setNativeLogSinkForTests,
  clearSessionLogForTests,
  logCutoff,
  classifyLogFile,
  loadPreviousSessionLogs,
  purgeOldSessionLogs,
  type SessionLogLevel,
  type SessionLogEntry,
  SESSION_LOG_CAPACITY,
  type ErrorInfo,
  type LogFileDecision,
} from './sessionLog';
export { PRODUCT_NAME, APP_VERSION } from './constants';
export {
  detectUserAgentOs,
  computePlatformFlags,
  isNativeHost,
  type UserAgentOs,
  type PlatformFlags,
  detectHostOs,
  isWindows,
  isIOS,
  isAndroid,
  isMobile,
  isMobilePlatform,
  isPhone,
  isTablet,
  isDesktop,
} from './platform';
export {
  isSysexExperimentEnabled,
  setBetaTester,
  isBetaTester,
  isFeatureDisabled,
  isFeatureHidden,
  isBetaFeature,
  isEditorModeHidden,
  type FeatureConfig,
  FEATURE_CONFIG,
  MOBILE_HIDDEN_ROUTES,
  DESKTOP_ONLY_ROUTES,
  BETA_UNLOCKED_ROUTES,
  SYSEX_EXPERIMENTAL_FLAGS,
} from './featureFlags';
export {
  loadPreferences,
  savePreferences,
  updatePreferences,
  getAutoSamplerDevicePreferences,
  setAutoSamplerDevicePreferences,
  getAutoSamplerProcessingPreferences,
  setAutoSamplerProcessingPreferences,
  loadEditorDefaults,
  saveEditorDefaults,
  clearEditorDefaults,
  resetTourFlags,
  type Preferences,
  DEFAULT_PREFERENCES,
  PREFERENCE_STORE_KEYS,
  PREFERENCES_STORE_FILE,
  BROWSER_PREFERENCES_KEY,
  getAutoCheckForUpdates,
  setAutoCheckForUpdates,
  getRecycleBinRetentionDays,
  setRecycleBinRetentionDays,
  getBackupReminderEnabled,
  setBackupReminderEnabled,
  setVerboseLogging,
  getBetaTesterMode,
  setBetaTesterMode,
  type AutoSamplerDevicePreferences,
  type AutoSamplerProcessingPreferences,
  hasSeenTour,
  markTourSeen,
  wasTourDismissedOnce,
  markTourDismissedOnce,
} from './preferences';
export {
  loadAccessibilitySettings,
  saveColorblindMode,
  saveFontScale,
  fontScaleLabel,
  type ColorblindMode,
  type AccessibilitySettings,
  COLORBLIND_MODE_KEY,
  FONT_SCALE_KEY,
  ACCESSIBILITY_EVENT,
  FONT_SCALE_MIN,
  FONT_SCALE_MAX,
  DEFAULT_ACCESSIBILITY,
} from './accessibility';
export {
  joinPath,
  resolveStoredDir,
  createWriteQueue,
  createBulkFileIO,
  writeBlobOrBytes,
  createAppDataFolderStore,
  type HostFs,
  BULK_IO_CHUNK_SIZE,
  type WriteQueue,
  libraryWriteQueue,
  type BulkFileIO,
  bulkFileIO,
  type AppDataFolder,
  type AppDataFolderStore,
  LIBRARY_ROOTS,
} from './libraryStorage';
export {
  getInsightsDB,
  resetEventLogForTests,
  type InsightsEventType,
  type InsightsEvent,
  type EventFilter,
  CACHE_STORE,
  DEFAULT_RETENTION_YEARS,
  eventLog,
  logEvent,
  getEvents,
  clearAllEvents,
  pruneEventsOlderThan,
} from './eventLog';
export { mimeTypeFor, shareFile, type ShareResult, type DialogFilter } from './shareFile';
export {
  setAnalyticsAdapter,
  type AnalyticsProperties,
  type AnalyticsErrorInfo,
  type AnalyticsAdapter,
  appAnalytics,
  type AppAnalytics,
} from './analytics';
export {
  announceChecklistChange,
  markEp40Seen,
  CHECKLIST_KEYS,
  CHECKLIST_CHANGED_EVENT,
  markFirstDeviceConnected,
  markFirstSampleCreated,
  markFirstExportCompleted,
  hasCreatedFirstSample,
  markSampleImported,
  markSentToDevice,
  markInsightsSeen,
  markBatchProcessed,
  isChecklistDismissed,
  dismissChecklist,
  isChecklistCompletionShown,
  markChecklistCompletionShown,
} from './checklistMarks';
export {
  dispatchTourAction,
  useTourAction,
  registerBlockingModal,
  unregisterBlockingModal,
  hasBlockingModal,
  TOUR_ACTION_EVENT,
} from './tourSignals';
export { readCookie, writeCookie, useCookieState } from './cookies';
export {
  reportStartupPhase,
  reportStartupHazardsSettled,
  takeRecoveryReport,
  reportNativePanics,
  resetStartupReportsForTests,
  type StartupPhase,
  type PanicRecord,
  type RecoveryReport,
} from './startup/startupReports';
export {
  registerStorageMigration,
  runStorageMigration,
  resetStorageMigrationForTests,
  type MigrationResult,
  type LibraryMigration,
} from './startup/storageMigration';
export {
  registerLibraryRescan,
  rescanLibraryStorage,
  type LibraryRescanKind,
  type LibraryRescan,
  type LibraryRescanResult,
} from './startup/libraryRescan';
export {
  registerStartupSweep,
  sweepAtomicWriteLeftovers,
  interruptedWritesLine,
  runStartupSweeps,
  resetStartupSweepsForTests,
  type StartupSweep,
  ATOMIC_TEMP_NAME,
  STREAMED_TEMP_NAME,
  isWriteLeftover,
} from './startup/startupSweeps';
export {
  openSessionDb,
  createSessionMetadata,
  saveSession,
  saveSessionWithAudio,
  getSessionAudio,
  pruneSessionAudio,
  getMostRecentSession,
  deleteSession,
  cleanupOldSessions,
  formatTimeAgo,
  describeSession,
  resetSessionStoreForTests,
  type SessionType,
  type SessionMetadata,
  type SessionAudioItem,
  type RecoverableSession,
  SESSION_RETENTION_MS,
  SESSION_RECOVERY_WINDOW_MS,
} from './sessions/sessionStore';
export {
  createSessionPersistence,
  useSessionPersistence,
  type SessionPersistenceOptions,
  type SessionPersistence,
} from './sessions/useSessionPersistence';
export { PlatformProvider, usePlatform, type PlatformInfo } from './PlatformProvider';
export type { ThemeScheme, ThemeMetadata, TokenSet, ThemeDefinition } from './theme/types';
export { getThemeById, DEFAULT_THEME_ID, THEMES } from './theme/themes';
export {
  applyBodyThemeClass,
  ThemeContextProvider,
  useTheme,
  THEME_STORAGE_KEY,
  THEME_CHANGED_EVENT,
  type ThemeContextValue,
} from './theme/ThemeContext';
export { ThemeGrid, ThemeChooser } from './theme/ThemeGrid';
export { useAccessibilitySettings, AppThemeProvider } from './theme/AppThemeProvider';
export { NoticeTray, STATUS_REGION_HEIGHT, belowStatusRegion } from './theme/NoticeTray';
export {
  getColorblindPalette,
  type ColorblindPalette,
  COLORBLIND_PALETTES,
} from './theme/colorblindPalettes';
export { Knob, type KnobProps } from './widgets/Knob';
export { useKnobControl, type KnobControlOptions } from './widgets/useKnobControl';
export {
  formatPan,
  parsePan,
  formatSemitones,
  parseSemitones,
  parseDecibels,
} from './widgets/formatters';
export {
  createHelpStore,
  ContextualHelpProvider,
  useContextualHelp,
  useDefaultHelp,
  useHelpContent,
  useHoveredHelp,
  HelpHover,
  type HelpContent,
  type HelpStore,
} from './widgets/ContextualHelp';
export { LinkList, type LinkEntry } from './widgets/LinkList';
export { LineIcon } from './widgets/LineIcon';
export { SelectModeToggle, type SelectModeToggleProps } from './widgets/SelectModeToggle';
export { DiscardChangesModal } from './widgets/DiscardChangesModal';
export {
  filesNotAddedTitle,
  FilesNotAddedNotice,
  type NotAddedFile,
} from './widgets/FilesNotAddedNotice';
export { WarningAlert } from './widgets/WarningAlert';
export { RefusalWithOffer } from './widgets/RefusalWithOffer';
export {
  useStatusTextColour,
  filledBadgeColour,
  useErrorTextColour,
} from './widgets/statusTextColour';
export { useNarrowLayout } from './useNarrowLayout';
export { openExternalUrl } from './openExternalUrl';
export {
  registerProvider,
  registerPage,
  registerRecoverableTool,
  registerHeaderWidget,
  registerIntegration,
  type ProviderSlot,
  PROVIDER_ORDER,
  type RecoverableTool,
  type ConnectedDeviceInfo,
  type ShellIntegrations,
  type DeviceIdentity,
  shellIntegrations,
} from './registry';
export {
  deviceBackups,
  type BackupOperation,
  type BackupSummary,
  type DeviceBackups,
  projectSetList,
  type ListProjectSets,
  type ProjectSetSummary,
  sampleEditorLoader,
  type RenderedEditorSample,
  type SampleEditorLoader,
  autoSamplerRoute,
  backupRestoreRoute,
  batchProcessorRoute,
  fileManagerRoute,
  insightsRoute,
  projectLibraryRoute,
  projectSetsRoute,
  projectViewerRoute,
  samplePacksRoute,
  sampleEditorRoute,
  stemSplitterRoute,
  velloranNetworkRoute,
  type ToolRoute,
  type ToolRouteName,
  defineHandoff,
  type Handoff,
  type BatchFileOrigin,
  type BatchIntake,
  batchIntake,
  type TakeEditorFile,
  editorFileFromStems,
  type SampleFormat,
  type PendingUpload,
  type PendingBatchSample,
  type WriteBackSample,
  type PendingBatchUpload,
  type FileManagerIntake,
  type UseFileManagerIntake,
  fileManagerIntake,
  type HeldDeviceJob,
  type RunFullDeviceBackup,
  type UseFullDeviceBackup,
  fullDeviceBackup,
  type ProjectSharingService,
  projectSharing,
  useSampleEditorIntake,
  SAMPLE_EDITOR_ROUTE,
  type EditorMode,
  type BitDepthSetting,
  type EditorParamKey,
  type DeviceOrigin,
  type LoadedAudioInfo,
  type LoadFilePayload,
  type EditorIntakeStep,
  type EditorSampleView,
  type SampleEditorIntake,
  type UseSampleEditorIntake,
  sampleEditorIntake,
  SaveProjectToLibraryDialog,
  type SaveProjectToLibraryModalProps,
  saveProjectDialog,
  buildSlotSettingEdits,
  SLOT_SETTING_EDIT_KEYS,
  type StemsStatus,
  type UseStemsStatus,
  stemSplitterStatus,
} from './handoffs';
export { crc32, matchesDeviceChecksum } from './crc32';
export {
  safeFileBaseName,
  visibleCharacters,
  replaceDisallowedCharacters,
  fileNameOfPath,
} from './fileNames';
export {
  getEndpoint,
  hasEndpointOverride,
  type EndpointName,
  ENDPOINT_OVERRIDE_PREFIX,
} from './serviceEndpoints';
export { useLatest } from './useLatest';
export {
  useProgress,
  PROGRESS_INTERVAL_MS,
  type ProgressChannelOptions,
  ProgressChannel,
} from './progressChannel';
export {
  TRANSFER_REDRAW_MS,
  type Subscribe,
  type BatchedNotifierOptions,
  BatchedNotifier,
  transferRedraws,
} from './batchedNotifier';
export { useTransitionStore, useTransferProgress } from './useTransitionStore';
export {
  createValueStore,
  useValueStore,
  type Unsubscribe,
  type ListenersOptions,
  Listeners,
  type ValueStore,
} from './valueStore';
export { APP_URLS, COMMUNITY_LINKS, joinOnOrigin } from './appUrls';
export {
  zipFailureText,
  listZipEntries,
  readZipEntries,
  ZIP_ENTRY_LIMIT,
  ZIP_TOTAL_LIMIT,
  ZIP_ENTRY_COUNT_LIMIT,
  INFLATE_STEP,
  INFLATE_OVERSHOOT,
  DEFLATE_MAX_RATIO,
  type ZipFailure,
  ZipReadError,
  type ZipEntryInfo,
  type ZipReadStats,
  type ZipLimits,
  BoundedZip,
  type ZipListing,
  type ZipFiles,
} from './boundedZip';
export {
  jsonNestsDeeperThan,
  parseBoundedJson,
  MAX_JSON_DEPTH,
  boundedJsonWork,
  JsonDepthError,
} from './boundedJson';
export {
  errorKind,
  isErrorOfKind,
  errorText,
  errorName,
  errorLogText,
  ERROR_KINDS,
  type ErrorKind,
  isErrorKind,
  KindedError,
  HostError,
} from './errors';
export {
  writeThroughPartial,
  saveStreamed,
  PARTIAL_SUFFIX,
  SAVE_PIECE,
  type WritePiece,
  type MakeFile,
} from './streamedSave';
export {
  zipBytes,
  writeZip,
  ZIP_SLICE,
  ZIP_STORED,
  type ZipEntry,
  type ZipMember,
  type ZipOptions,
  ZIP_MEMBER_LIMIT,
} from './zipWriter';
export {
  checkRecord,
  readRecord,
  RecordDamageError,
  recordDamageText,
  faultText,
  type RecordFault,
  type RecordReading,
} from './records';
