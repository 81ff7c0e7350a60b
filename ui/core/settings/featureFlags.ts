// Which tool pages exist: built-in flags plus the in-memory beta-tester switch. Which page is
// hidden, a beta, desktop-only or not on a phone is part of its route's declaration.
import { toolRoutePaths } from '../handoffs/toolRouteTable';
import { isMobile, isNativeHost } from './platform';

export interface FeatureConfig {
  isBeta: boolean;
  disabledFeatures: readonly string[];
  hiddenFeatures: readonly string[];
  betaFeatures: readonly string[];
  hiddenEditorModes: readonly string[];
}

export const FEATURE_CONFIG: FeatureConfig = {
  isBeta: false,
  disabledFeatures: [],
  hiddenFeatures: toolRoutePaths('hidden'),
  betaFeatures: toolRoutePaths('beta'),
  hiddenEditorModes: [],
};

export const MOBILE_HIDDEN_ROUTES = toolRoutePaths('mobileHidden');
export const DESKTOP_ONLY_ROUTES = toolRoutePaths('desktopOnly');
export const BETA_UNLOCKED_ROUTES = new Set(toolRoutePaths('betaUnlocks'));

// The one switch board for experimental device commands: the device layer reads it
// here, so turning a flag on reaches the command that it gates.
export const SYSEX_EXPERIMENTAL_FLAGS: Record<string, boolean> = {
  projectSwitch: false,
  groupDump: false,
};

export function isSysexExperimentEnabled(name: string): boolean {
  return SYSEX_EXPERIMENTAL_FLAGS[name] === true;
}

let betaTester = false;

export function setBetaTester(on: boolean): void {
  betaTester = on;
}

export function isBetaTester(): boolean {
  return betaTester;
}

export function isFeatureDisabled(path: string): boolean {
  if (betaTester && BETA_UNLOCKED_ROUTES.has(path)) return false;
  return FEATURE_CONFIG.disabledFeatures.includes(path);
}

export function isFeatureHidden(path: string): boolean {
  if (isMobile && MOBILE_HIDDEN_ROUTES.includes(path)) return true;
  if (DESKTOP_ONLY_ROUTES.includes(path) && !isNativeHost()) return true;
  if (betaTester && BETA_UNLOCKED_ROUTES.has(path)) return false;
  return FEATURE_CONFIG.hiddenFeatures.includes(path);
}

export function isBetaFeature(path: string): boolean {
  return FEATURE_CONFIG.betaFeatures.includes(path);
}

export function isEditorModeHidden(mode: string): boolean {
  return FEATURE_CONFIG.hiddenEditorModes.includes(mode);
}
