// The seams through which the tools plug into the app. Each tool registers its pieces once,
// from its own registration function, which the shell's app/integrations.ts calls before the
// first render; the foundation holds the table so that no tool has to import the shell.
// Anything not registered is simply absent: its route shows that the tool is not built yet,
// its provider is a pass-through, its header widget is not drawn.
import type { ComponentType, ReactNode } from 'react';
import type { RecoverableSession, SessionType } from './sessions/sessionStore';

export type ProviderSlot =
  | 'DeviceConnectionProvider'
  | 'BackupProvider'
  | 'PendingUploadProvider'
  | 'MultisampleProvider'
  | 'AutoSamplerProvider'
  | 'BatchProcessorProvider';

// Outermost first; the backup state uses the device connection and sits inside it.
export const PROVIDER_ORDER: ProviderSlot[] = [
  'DeviceConnectionProvider',
  'BackupProvider',
  'PendingUploadProvider',
  'MultisampleProvider',
  'AutoSamplerProvider',
  'BatchProcessorProvider',
];

export interface RecoverableTool {
  checkForRecoverableSession(): Promise<RecoverableSession | null>;
  recoverSession(session: RecoverableSession): Promise<void> | void;
}

export interface StemsStatus {
  // Unknown (null) until the stem service has answered.
  status: { sidecar_available?: boolean } | null;
  failed: boolean;
}

export interface ConnectedDeviceInfo {
  serial: string | null;
  isMock: boolean;
}

export interface ShellIntegrations {
  providers: Partial<Record<ProviderSlot, ComponentType<{ children: ReactNode }>>>;
  pages: Partial<Record<string, ComponentType>>;
  recoverableTools: Partial<Record<SessionType, RecoverableTool>>;
  headerWidgets: ComponentType[];
  useStemsStatus?: () => StemsStatus;
  isStemsEngineMissing?: (status: StemsStatus['status']) => boolean;
  isStemSplitterUnavailable?: (status: StemsStatus['status'], failed: boolean) => boolean;
  setStemsNavigator?: (navigate: ((path: string) => void) | null) => void;
  useConnectedDevice?: () => ConnectedDeviceInfo | null;
  getLatestDeviceBackup?: (serial: string) => Promise<{ createdAt: number } | null>;
  // Switches the mock device on or off, so a tour can show device views without one.
  setMockDevice?: (on: boolean) => void;
  // The connected device's identity for the support export, or null.
  getDeviceIdentity?: () => DeviceIdentity | null;
  // Empties the Insights computation cache; Settings calls it when it resets Insights.
  clearInsightsCache?: () => Promise<void>;
  // The app's getting-started card, which the device information page shows on top.
  gettingStartedCard?: ComponentType;
  // The running device job (a restore, a set load, an upload queue) with its progress and
  // Cancel, which the shell shows above every page; it draws nothing while no job runs.
  deviceJobBar?: ComponentType;
  // The file the stem splitter left for the sample editor, taken once (the splitter imports
  // the editor, so the editor reaches it through here).
  takePendingEditorFile?: () => File | null;
  // The sharing service's signed-in session, which project sharing publishes through (the
  // sharing tool imports the project library, so the library reaches it through here).
  projectSharing?: ProjectSharingService;
  // A full device backup into the backup library, answering whether it completed; offered
  // by backup and restore, which imports the project library. Given the device job that
  // asks for it (a set load holding the device), the backup runs as a part of that job.
  useFullDeviceBackup?: () => (within?: HeldDeviceJob) => Promise<boolean>;
  // The batch processor's intake, registered by the batch processor: takes WAV files with where
  // each came from on the device (same order), so results can be written back over their
  // slots. The file manager calls it and then opens "/batch-processor"; without it the file
  // manager shows no "Batch Process" control. (The batch processor imports the file manager,
  // so the file manager reaches it through here.)
  sendToBatchProcessor?: (files: File[], origins: BatchFileOrigin[]) => void;
  // The File Manager's holder for a sample handed to it (a hook; the File Manager imports the
  // editor, so the editor reaches the holder through here). The upload's type belongs to the
  // editor, which casts the setter back to it.
  usePendingUploadSetter?: () => (upload: never) => void;
}

/** A device job holding the device's write gate, as tools hand it on to a part they run. */
export interface HeldDeviceJob {
  readonly id: number;
  readonly name: string;
}

/** What project sharing needs of the sharing service's session (its client lives elsewhere). */
export interface ProjectSharingService {
  isSignedIn(): boolean;
  ensureFreshToken(): Promise<void>;
  publishProject(request: {
    bytes: Uint8Array;
    filename: string;
    meta: Record<string, unknown>;
  }): Promise<{ id: string; slug: string }>;
  projectWebUrl(slug: string): string;
}

/** Where a sample sent to the batch processor came from on the device. */
export interface BatchFileOrigin {
  slot: number;
  nodeId: number;
  deviceSerial: string;
  channels: number;
  sampleRate: number;
  /** The device format of the original sound ("s16", "s24", ...). */
  format: string;
  /** The slot's own sound settings, or null when they could not be read. */
  slotSettings: Record<string, unknown> | null;
  slotLooped: boolean;
}

export interface DeviceIdentity {
  product: string;
  serial: string;
  osVersion: string;
  softwareVersion: string;
  sku: string;
}

export const shellIntegrations: ShellIntegrations = {
  providers: {},
  pages: {},
  recoverableTools: {},
  headerWidgets: [],
};

export function registerProvider(
  slot: ProviderSlot,
  provider: ComponentType<{ children: ReactNode }>,
): void {
  shellIntegrations.providers[slot] = provider;
}

export function registerPage(path: string, page: ComponentType): void {
  shellIntegrations.pages[path] = page;
}

export function registerRecoverableTool(type: SessionType, tool: RecoverableTool | null): void {
  if (tool) shellIntegrations.recoverableTools[type] = tool;
  else delete shellIntegrations.recoverableTools[type];
}

export function registerHeaderWidget(widget: ComponentType): void {
  shellIntegrations.headerWidgets.push(widget);
}

export function registerIntegration<
  K extends Exclude<
    keyof ShellIntegrations,
    'providers' | 'pages' | 'recoverableTools' | 'headerWidgets'
  >,
>(key: K, value: ShellIntegrations[K]): void {
  shellIntegrations[key] = value;
}
