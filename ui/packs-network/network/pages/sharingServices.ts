// What the sharing pages use around them: analytics, the system browser, and the sample
// editor's loader and renderer when this build's editor offers them.
import {
  appAnalytics,
  openExternalUrl,
  sampleEditorLoader,
  type SampleEditorLoader,
} from '../../../core';
import { networkDisplayAddress } from '../networkConfig';
import { networkSession } from '../networkInstance';

export const trackSharing = (name: string, properties: Record<string, unknown> = {}) =>
  void appAnalytics.track(name, properties);

export const openInBrowser = (url: string) => void openExternalUrl(url).catch(() => undefined);

export const serviceAddress = () => networkDisplayAddress(networkSession.config);

// The sample editor's file loader and patch renderer, when the build has the editor; without
// it import and publish say so instead of offering a button that cannot work.
export type EditorBridge = SampleEditorLoader;

export const getEditorBridge = () => sampleEditorLoader.offered();
