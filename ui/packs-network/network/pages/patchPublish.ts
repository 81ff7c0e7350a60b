// Publishing the sample editor's current patch: the session must be signed in, the token
// fresh, and the editor must render something; the patch goes up as a WAV with its form.
import type { PublishRun } from '../../../core';
import type { NetworkClient } from '../networkClient';
import { answerLost, sharingFailureText } from '../networkErrors';
import type { AuthState } from '../networkSession';
import type { PublishResult } from '../networkTypes';
import { patchItem } from '../publishesInFlight';
import { type PublishForm, buildPublishMeta, publishFileName } from './sharingModel';

export type PatchPublishState =
  | { kind: 'idle' }
  // `underWay`: the same patch was on its way already; this shows how that publish ends.
  | { kind: 'publishing'; underWay?: boolean }
  | { kind: 'done'; slug: string; held: boolean }
  | { kind: 'error'; message: string };

export interface RenderedPatch {
  wavData: Uint8Array | ArrayBuffer;
  sampleName?: string;
}

export interface PatchPublishDeps {
  authState(): AuthState;
  ensureFreshToken(): Promise<void>;
  client(): Pick<NetworkClient, 'publish' | 'publishes'>;
  render(): Promise<RenderedPatch | null | undefined>;
  track(name: string, properties?: Record<string, unknown>): void;
  onState(state: PatchPublishState): void;
  /** The service's address as people read it. */
  address(): string;
}

/**
 * `run` with at most one call on its way: a call while one runs gets that one's promise.
 * The service takes no key that would make a repeated upload one item, so the guard is ours.
 */
export function singlePublish<A>(run: (arg: A) => Promise<void>): (arg: A) => Promise<void> {
  let running: Promise<void> | null = null;
  return (arg) => {
    running ??= run(arg).finally(() => {
      running = null;
    });
    return running;
  };
}

/** The same patch was on its way already: shown while this attempt waits for that one. */
export const underWayText = (address: string) =>
  `This patch is already being published to ${address}, so it was not sent again. How that publish ends shows here.`;

/** A publish whose answer never came may still have been filed by the service. */
export const lostAnswerText = (address: string) =>
  `The sharing service did not answer, so this patch may already be published. Look for it on ${address} before you publish it again.`;

export async function publishPatch(form: PublishForm, deps: PatchPublishDeps): Promise<void> {
  if (deps.authState().status !== 'signed-in') {
    deps.onState({ kind: 'error', message: 'Please sign in to publish.' });
    return;
  }
  deps.onState({ kind: 'publishing' });
  deps.track('velloran_publish_start', { device: form.deviceId, type: form.typeId });
  let run: PublishRun<PublishResult> | undefined;
  try {
    await deps.ensureFreshToken();
    const rendered = await deps.render();
    const bytes = rendered ? new Uint8Array(rendered.wavData) : new Uint8Array();
    if (!rendered || bytes.length === 0) throw new Error('There is no patch loaded to publish.');
    const client = deps.client();
    // The same patch on its way already (a dialog opened again while it runs) is not sent
    // twice: this attempt shows how that one ends.
    run = client.publishes.run(await patchItem(bytes), () =>
      client.publish({
        bytes,
        filename: publishFileName(rendered.sampleName, form.title),
        contentType: 'audio/wav',
        meta: buildPublishMeta(form),
      }),
    );
    if (run.joined) deps.onState({ kind: 'publishing', underWay: true });
    const result = await run.result;
    deps.onState({ kind: 'done', slug: result.slug, held: result.held });
    if (!run.joined)
      deps.track('velloran_publish_success', { slug: result.slug, held: result.held });
  } catch (error) {
    deps.onState({
      kind: 'error',
      message: answerLost(error)
        ? lostAnswerText(deps.address())
        : sharingFailureText(error, 'Could not publish. Please try again.'),
    });
    if (!run?.joined) deps.track('velloran_publish_fail');
  }
}
