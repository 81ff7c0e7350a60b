// Which pages are left out, as their route declarations say.
import { afterEach, describe, expect, it } from 'vitest';
import { isBetaFeature, isFeatureHidden, setBetaTester } from './featureFlags';
import { TOOL_ROUTES } from '../handoffs/toolRouteTable';

afterEach(() => setBetaTester(false));

describe('pages left out by their declaration', () => {
  const { velloranNetwork, stemSplitter, sampleEditor } = TOOL_ROUTES;

  it('hides a hidden page until the beta switch unlocks it', () => {
    expect(isFeatureHidden(velloranNetwork.path)).toBe(true);
    setBetaTester(true);
    expect(isFeatureHidden(velloranNetwork.path)).toBe(false);
  });

  it('hides a desktop-only page in the browser, beta switch or not', () => {
    expect(isFeatureHidden(stemSplitter.path)).toBe(true);
    setBetaTester(true);
    expect(isFeatureHidden(stemSplitter.path)).toBe(true);
  });

  it('marks the betas and leaves every other page alone', () => {
    expect([velloranNetwork, stemSplitter, sampleEditor].map((r) => isBetaFeature(r.path))).toEqual(
      [true, true, false],
    );
    expect(isFeatureHidden(sampleEditor.path)).toBe(false);
  });
});
