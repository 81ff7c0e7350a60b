// Bringing a sharing-service item into the sample editor: download it without the bearer
// token, within 25 MiB (checked from the announced length and again while reading, since a
// body need not announce one), convert other samplers' patches (asking first, as every
// conversion loses detail) and hand the file to the editor. Each step that waits checks
// that no newer import, confirmation or reset has started; a stale one stops quietly. The
// download reports its progress, fails when no byte comes for `STALL_SECONDS`, and a reset
// (the user's Cancel, closing the item) stops it at once.
import { sampleEditorRoute } from '../../../core';
import {
  BodyTooLargeError,
  readBodyWithin,
  responsePieces,
} from '../../../core/outside/boundedBody';
import {
  STALL_SECONDS,
  SharingTimeoutError,
  abortWith,
  untilAborted,
  watchedController,
} from '../answerDeadline';
import type { ImportConversion } from '../../convert/importConversion';
import type { LossReport } from '../../convert/patchModel';
import { sharingFailureText } from '../networkErrors';
import type { NetworkItem } from '../networkTypes';
import {
  NETWORK_IMPORT_MAX_BYTES,
  importFileExtension,
  importFileName,
  isEditorAudio,
  isOffline,
} from './sharingModel';

export type NetworkImportState =
  | { kind: 'idle' }
  | { kind: 'importing'; received?: number; total?: number }
  | { kind: 'confirm'; loss: LossReport; title: string }
  | { kind: 'error'; message: string };

export interface NetworkImportDeps {
  fetch(url: string, init?: { signal?: AbortSignal }): Promise<Response>;
  downloadUrl(id: string): string;
  convert(bytes: Uint8Array): Promise<ImportConversion>;
  // The editor's loader: false when it refused the file.
  handOff(file: File): Promise<boolean>;
  navigate(path: string): void;
  track(name: string, properties?: Record<string, unknown>): void;
  onState(state: NetworkImportState): void;
}

class ImportFailure extends Error {}
class Superseded extends Error {}
const TOO_LARGE = 'That file is too large to import.';
const STALLED = `The download stalled: nothing came for ${STALL_SECONDS} seconds. Try again.`;
// Progress is told at most once per this many bytes, and at the end.
const PROGRESS_STEP = 256 * 1024;

function refusalText(status: number): string {
  if (status === 404 || status === 410) return 'This item is no longer available.';
  if (status === 429) return 'Too many requests. Please try again shortly.';
  return `Download failed (${status}).`;
}

export function createNetworkImport(deps: NetworkImportDeps) {
  let request = 0;
  let waiting: { file: File; slug: string } | null = null;
  let download: AbortController | null = null;

  const fail = (error: unknown, slug: string) => {
    const message = isOffline()
      ? 'No network connection. Reconnect and try again.'
      : error instanceof SharingTimeoutError
        ? STALLED
        : sharingFailureText(error, 'Import failed. Please try again.');
    deps.onState({ kind: 'error', message });
    deps.track('velloran_import_fail', { slug });
  };

  async function handOff(file: File, slug: string, mine: number) {
    const accepted = await deps.handOff(file);
    if (mine !== request) return;
    if (!accepted) throw new ImportFailure('The editor could not load this file.');
    deps.onState({ kind: 'idle' });
    deps.track('velloran_import_success', { slug });
    const to = sampleEditorRoute.to();
    if (to) deps.navigate(to);
  }

  async function importItem(item: Pick<NetworkItem, 'id' | 'slug' | 'title'>) {
    const mine = ++request;
    const current = () => mine === request;
    waiting = null;
    deps.onState({ kind: 'importing' });
    deps.track('velloran_import_start', { slug: item.slug });
    const stop = new AbortController();
    const watch = watchedController(STALL_SECONDS, stop.signal);
    download = stop;
    try {
      const response = await untilAborted(
        deps.fetch(deps.downloadUrl(item.id), { signal: watch.signal }),
        watch.signal,
        (late) => void late.body?.cancel().catch(() => undefined),
      );
      if (!current()) return;
      if (response.status < 200 || response.status > 299) {
        void response.body?.cancel().catch(() => undefined);
        throw new ImportFailure(refusalText(response.status));
      }
      const announced = Number(response.headers.get('content-length') ?? NaN);
      if (Number.isFinite(announced) && announced > NETWORK_IMPORT_MAX_BYTES) {
        void response.body?.cancel().catch(() => undefined);
        throw new ImportFailure(TOO_LARGE);
      }
      const total = Number.isFinite(announced) && announced > 0 ? announced : undefined;
      let told = 0;
      deps.onState({ kind: 'importing', received: 0, total });
      const pieces = responsePieces(response);
      // A stop ends the transfer too, not only the wait for it.
      watch.signal.addEventListener('abort', () => void pieces.cancel(), { once: true });
      const bytes = await untilAborted(
        readBodyWithin(pieces, NETWORK_IMPORT_MAX_BYTES, (received) => {
          if (!current()) throw new Superseded();
          watch.kick();
          if (received - told >= PROGRESS_STEP) {
            told = received;
            deps.onState({ kind: 'importing', received, total });
          }
        }).catch((error: unknown) => {
          throw error instanceof BodyTooLargeError ? new ImportFailure(TOO_LARGE) : error;
        }),
        watch.signal,
        () => void pieces.cancel(),
      );
      if (!current()) return;
      if (bytes.length === 0) throw new ImportFailure('The download was empty.');
      const conversion = await deps.convert(bytes);
      if (!current()) return;
      if (conversion.kind === 'error') throw new ImportFailure(conversion.message);
      if (conversion.kind === 'converted') {
        const file = new File(
          [conversion.conversion.bytes as BlobPart],
          `${importFileName(item.title)}.wav`,
          {
            type: 'audio/wav',
          },
        );
        const loss = conversion.conversion.loss;
        if (loss.fidelity !== 'full') {
          waiting = { file, slug: item.slug };
          deps.track('velloran_import_lossy_confirm', { slug: item.slug, fidelity: loss.fidelity });
          deps.onState({ kind: 'confirm', loss, title: item.title });
          return;
        }
        return await handOff(file, item.slug, mine);
      }
      if (!isEditorAudio(bytes))
        throw new ImportFailure('This item is not an audio file the editor can import.');
      const contentType = response.headers.get('content-type') || 'audio/wav';
      const file = new File(
        [bytes as BlobPart],
        `${importFileName(item.title)}.${importFileExtension(contentType)}`,
        { type: contentType.startsWith('audio/') ? contentType : 'audio/wav' },
      );
      await handOff(file, item.slug, mine);
    } catch (error) {
      if (error instanceof Superseded || !current()) return;
      fail(error, item.slug);
    } finally {
      watch.done();
      if (download === stop) download = null;
    }
  }

  async function confirmImport() {
    if (!waiting) return;
    const { file, slug } = waiting;
    const mine = ++request;
    waiting = null;
    deps.onState({ kind: 'importing' });
    try {
      await handOff(file, slug, mine);
    } catch (error) {
      if (mine === request) fail(error, slug);
    }
  }

  function reset() {
    request += 1;
    waiting = null;
    if (download) abortWith(download);
    deps.onState({ kind: 'idle' });
  }

  return { importItem, confirmImport, reset };
}
