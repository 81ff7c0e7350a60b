// Which tool pages the build shows, hides or marks as beta, as a plain table (no platform
// checks), so that tests outside the page can read it too; featureFlags.ts applies it.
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
  hiddenFeatures: ['/velloran-network'],
  betaFeatures: ['/velloran-network', '/stem-splitter'],
  hiddenEditorModes: [],
};

export const MOBILE_HIDDEN_ROUTES = ['/auto-sampler'];
export const DESKTOP_ONLY_ROUTES = ['/stem-splitter'];
export const BETA_UNLOCKED_ROUTES = new Set(['/velloran-network']);
