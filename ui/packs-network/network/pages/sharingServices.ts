// What the sharing pages use around them: analytics, the system browser, and the sample
// editor's loader and renderer when this build's editor offers them.
import { appAnalytics, openExternalUrl } from '../../../core';
import { networkDisplayAddress } from '../networkConfig';
import { networkSession } from '../networkInstance';
import type { RenderedPatch } from './patchPublish';

export const trackSharing = (name: string, properties: Record<string, unknown> = {}) =>
  void appAnalytics.track(name, properties);

export const openInBrowser = (url: string) => void openExternalUrl(url).catch(() => undefined);

export const serviceAddress = () => networkDisplayAddress(networkSession.config);

// The sample editor's file loader and patch renderer. They are not part of this build's
// editor yet, so import and publish say so instead of offering a button that cannot work.
export interface EditorBridge {
  handOff(file: File): Promise<boolean>;
  render(): Promise<RenderedPatch | null | undefined>;
  presetName(): string;
}

let editorBridge: EditorBridge | null = null;

export function provideEditorBridge(bridge: EditorBridge | null): void {
  editorBridge = bridge;
}

export const getEditorBridge = () => editorBridge;
