// The seams through which the tools plug into the app. Each tool registers its pieces once,
// from its own registration function, which the shell's app/integrations.ts calls before the
// first render; the foundation holds the table so that no tool has to import the shell.
// Anything not registered is simply absent: its route shows that the tool is not built yet,
// its provider is a pass-through, its header widget is not drawn.
// These are seams between a tool and the shell; what one tool hands another goes through the
// typed hand-offs in ./handoffs instead.
import type { ComponentType, ReactNode } from 'react';
import type { StemsStatus } from './handoffs/stemSplitterStatus';
import type { SessionFinding } from './sessions/sessionRecord';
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

/** How the recovery offer describes one tool's saved session. */
export interface SessionSummary {
  /** "Sample Editor (Oneshot)". */
  kind: string;
  /** "1 sample", "31 files". */
  items: string;
  /** What recovering brings back, one line each. */
  restores: readonly string[];
}

export interface RecoverableTool {
  /** The offer's description of a session this tool saved; without it the shell's own is used. */
  summarise?(session: RecoverableSession): SessionSummary;
  /** The tool's newest saved work, read through its schema, or null when there is none. */
  checkForRecoverableSession(): Promise<SessionFinding | null>;
  /**
   * Restores a session the check found whole. Saved work found damaged on the way rejects with
   * a `SessionRestoreError` naming it, and nothing of it is restored.
   */
  recoverSession(session: RecoverableSession): Promise<void> | void;
}

export interface ConnectedDeviceInfo {
  serial: string | null;
  isDemo: boolean;
}

export interface ShellIntegrations {
  providers: Partial<Record<ProviderSlot, ComponentType<{ children: ReactNode }>>>;
  pages: Partial<Record<string, ComponentType>>;
  recoverableTools: Partial<Record<SessionType, RecoverableTool>>;
  headerWidgets: ComponentType[];
  // The rest are called by the shell alone.
  isStemsEngineMissing?: (status: StemsStatus['status']) => boolean;
  isStemSplitterUnavailable?: (status: StemsStatus['status'], failed: boolean) => boolean;
  setStemsNavigator?: (navigate: ((path: string) => void) | null) => void;
  useConnectedDevice?: () => ConnectedDeviceInfo | null;
  // Switches the demo device on or off, so a tour can show device views without one.
  setDemoDevice?: (on: boolean) => void;
  // The connected device's identity for the support export, or null.
  getDeviceIdentity?: () => DeviceIdentity | null;
  // Empties the Insights computation cache; Settings calls it when it resets Insights.
  clearInsightsCache?: () => Promise<void>;
  // The running device job (a restore, a set load, an upload queue) with its progress and
  // Cancel, which the shell shows above every page; it draws nothing while no job runs.
  deviceJobBar?: ComponentType;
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
