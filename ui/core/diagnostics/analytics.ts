// The one analytics facade of the UI. Nothing leaves the computer unless an analytics
// client adapter has been installed and says the user consented; until then every
// operation is a quiet no-op. Every operation swallows its own failures.
import { type ErrorInfo } from './sessionLog';

export type AnalyticsProperties = Record<string, unknown>;

export interface AnalyticsErrorInfo extends Partial<ErrorInfo> {
  componentStack?: string;
  currentView?: string;
}

// What a real analytics client provides; installed by the consent and client layer.
export interface AnalyticsAdapter {
  initialize(): Promise<void>;
  hasConsent(): boolean;
  isInitialized(): boolean;
  capture(event: string, properties: AnalyticsProperties): void | Promise<void>;
  captureException(name: string, properties: AnalyticsProperties): void | Promise<void>;
  // The consent record, when the client keeps one.
  getSettings?(): Promise<{ enabled: boolean; consentAskedAt: string | null; machineId: string }>;
  setEnabled?(on: boolean): Promise<void>;
  markConsentAsked?(): Promise<void>;
  distinctId?(): string | null;
}

let adapter: AnalyticsAdapter | null = null;

export function setAnalyticsAdapter(next: AnalyticsAdapter | null): void {
  adapter = next;
}

async function safely(fn: (a: AnalyticsAdapter) => void | Promise<void>): Promise<void> {
  const a = adapter;
  if (!a) return;
  try {
    if (!a.isInitialized()) await a.initialize();
    if (!a.hasConsent()) return;
    await fn(a);
  } catch {
    // Analytics never interrupts the user.
  }
}

function track(event: string, properties: AnalyticsProperties = {}): Promise<void> {
  return safely((a) => a.capture(event, properties));
}

const named =
  (event: string) =>
  (properties: AnalyticsProperties = {}) =>
    track(event, properties);

export const appAnalytics = {
  async initialize(): Promise<void> {
    if (!adapter) return;
    try {
      await adapter.initialize();
    } catch (error) {
      console.error('Failed to initialize analytics:', error);
    }
  },
  hasConsent: () => adapter?.hasConsent() ?? false,
  canCapture: () => !!adapter && adapter.isInitialized() && adapter.hasConsent(),
  track,
  getSettings: async () =>
    (await adapter?.getSettings?.()) ?? { enabled: false, consentAskedAt: null, machineId: '' },
  setEnabled: async (on: boolean) => {
    await adapter?.setEnabled?.(on);
  },
  markConsentAsked: async () => {
    await adapter?.markConsentAsked?.();
  },
  distinctId: () => adapter?.distinctId?.() ?? null,

  trackAppOpened: (firstRun: boolean) => track('app_opened', { first_run: firstRun }),
  trackPageViewed: (page: string) => track('page_viewed', { page }),
  trackViewTime: named('view_time'),
  trackKeyboardShortcutsOpened: () => track('keyboard_shortcuts_opened'),
  trackHelpPanelToggled: named('help_panel_toggled'),
  trackSessionLogExported: () => track('session_log_exported'),
  trackDiscordLinkClicked: (source: string) => track('discord_link_clicked', { source }),
  trackSettingChanged: named('setting_changed'),
  trackUpdateChecked: named('update_checked'),
  trackCacheSyncForced: () => track('cache_sync_forced'),
  trackCacheCleared: (scope = 'all') => track('cache_cleared', { scope }),

  trackFirstSampleCreated: () => track('first_sample_created'),
  trackFirstDeviceConnected: (deviceType: string) =>
    track('first_device_connected', { device_type: deviceType }),
  trackFirstExportCompleted: () => track('first_export_completed'),
  trackChecklistShown: (itemsDone: number) => track('checklist_shown', { items_done: itemsDone }),
  trackChecklistItemClicked: (item: string) => track('checklist_item_clicked', { item }),
  trackChecklistCompleted: () => track('checklist_completed'),
  trackChecklistDismissed: (itemsDone: number) =>
    track('checklist_dismissed', { items_done: itemsDone }),

  trackDeviceConnected: (deviceType: string) =>
    track('device_connected', { device_type: deviceType }),
  trackDeviceDisconnected: named('device_disconnected'),

  trackSampleImported: named('sample_imported'),
  trackZoneAdded: named('zone_added'),
  trackZoneRemoved: named('zone_removed'),
  trackZoneEdited: named('zone_edited'),
  trackSamplesCleared: named('samples_cleared'),
  trackSamplePreviewed: named('sample_previewed'),
  trackMultisampleExported: named('multisample_exported'),
  trackSendToDevice: (type: string, properties: AnalyticsProperties = {}) =>
    track('send_to_device', { type, ...properties }),
  trackEditorModeChanged: named('editor_mode_changed'),
  trackAudioProcessing: named('audio_processing'),

  trackAutoSamplerSessionStarted: named('auto_sampler_session_started'),
  trackAutoSamplerCompleted: (samplesRecorded: number) =>
    track('auto_sampler_completed', { samples_recorded: samplesRecorded }),
  trackAutoSamplerError: named('auto_sampler_error'),
  trackAutoSamplerSamplePreviewed: () => track('auto_sampler_sample_previewed'),
  trackAutoSamplerSampleRetaken: named('auto_sampler_sample_retaken'),
  trackAutoSamplerExportedToEditor: named('auto_sampler_exported_to_editor'),

  trackFileUploaded: named('file_uploaded'),
  trackFileDownloaded: named('file_downloaded'),
  trackFileDeleted: named('file_deleted'),
  trackFileRenamed: () => track('file_renamed'),
  trackFilePreviewed: named('file_previewed'),
  trackFolderNavigated: named('folder_navigated'),
  trackRecycleBinOpened: () => track('recycle_bin_opened'),
  trackRecycleBinRestored: named('recycle_bin_restored'),
  trackRecycleBinEmptied: () => track('recycle_bin_emptied'),
  trackMetadataFetchFailed: (slot: number, error: string) =>
    track('metadata_fetch_failed', { slot, error }),
  trackCacheSyncSummary: named('cache_sync_summary'),

  trackBackupCreated: (type: string) => track('backup_created', { type }),
  trackRestoreCompleted: () => track('restore_completed'),
  trackDeviceCleared: named('device_cleared'),
  trackSamplesExported: named('samples_exported'),

  trackProjectLibraryOpened: named('project_library_opened'),
  trackProjectOpened: () => track('project_opened'),
  trackProjectDeletedFromLibrary: () => track('project_deleted_from_library'),
  trackProjectPushedToDevice: named('project_pushed_to_device'),
  trackProjectViewed: named('project_viewed'),
  trackProjectSavedToLibrary: () => track('project_saved_to_library'),
  trackMidiExported: () => track('midi_exported'),

  trackError(name: string, module: string, info: AnalyticsErrorInfo = {}): Promise<void> {
    return safely((a) =>
      a.captureException(name, {
        module,
        message: info.message || name,
        stack: info.stack,
        component_stack: info.componentStack?.slice(0, 2000),
        current_view: info.currentView,
      }),
    );
  },

  trackNativePanic(message: string, thread: string, ts: number): Promise<void> {
    return safely((a) =>
      a.captureException('NativePanic', {
        message,
        module: 'native-backend',
        panic_thread: thread,
        panicked_at: new Date(ts * 1000).toISOString(),
        reported_on_next_launch: true,
      }),
    );
  },

  trackLaunchRecovery(
    healRung: unknown,
    outcome: unknown,
    phaseSchemaVersion: unknown,
  ): Promise<void> {
    return track('launch_recovery', {
      heal_rung: healRung,
      outcome,
      phase_schema_version: phaseSchemaVersion,
    });
  },
};
