// Who writes a session's audio records: a worker where the page can start one, so the page
// only copies the audio and hands the copies over, else the page itself.
import type { IDBPDatabase } from 'idb';
import { nextTask, pageWorker, type WorkerFactory } from '../../host';
import { writeAudioItem } from './audioRecords';

export interface AudioWriteRequest {
  id: number;
  key: string;
  parts: unknown[];
}
export type AudioWriteReply = { id: number; written: boolean } | { id: number; error: string };

/** The worker could not be started or stopped answering; the page writes from then on. */
class WorkerGone extends Error {}

const waiting = new Map<number, { resolve(written: boolean): void; reject(e: unknown): void }>();
let nextId = 0;

const writer = pageWorker<AudioWriteReply>(
  () => new Worker(new URL('./sessionAudio.worker.ts', import.meta.url), { type: 'module' }),
  'session audio worker',
  {
    reply(reply) {
      const entry = waiting.get(reply.id);
      waiting.delete(reply.id);
      if ('error' in reply) entry?.reject(new Error(reply.error));
      else entry?.resolve(reply.written);
    },
    gone(reason) {
      for (const { reject } of waiting.values()) reject(new WorkerGone(reason));
      waiting.clear();
    },
  },
);

/** Pages built without Vite (or tests) hand in their own worker, or null for the page alone. */
export function setSessionAudioWorkerFactory(make: WorkerFactory | null): void {
  writer.setFactory(make);
}

/** Typed arrays that own their whole buffer: handed to the worker without a copy. */
const transferables = (parts: readonly unknown[]) =>
  parts.flatMap((p) =>
    ArrayBuffer.isView(p) && p.byteOffset === 0 && p.byteLength === p.buffer.byteLength
      ? [p.buffer]
      : [],
  );

const inWorker = (target: Worker, key: string, parts: unknown[]) =>
  new Promise<boolean>((resolve, reject) => {
    const id = ++nextId;
    waiting.set(id, { resolve, reject });
    target.postMessage({ id, key, parts } satisfies AudioWriteRequest, transferables(parts));
  });

/** Copying per turn before the page gets one. */
const COPY_TURN_MS = 8;

/** Input waiting for the page (where the platform says so): a key waits no longer than a part. */
const inputWaiting = () =>
  typeof navigator !== 'undefined' &&
  ((
    navigator as { scheduling?: { isInputPending?: () => boolean } }
  ).scheduling?.isInputPending?.() ??
    false);

/**
 * How long after a key or a press the copying waits: typing comes in bursts, and a copy (with
 * the collection of the memory it fills) run between two keys of a burst delays the second.
 */
export const INPUT_QUIET_MS = 400;
/**
 * The longest a copy waits for such a pause in all: someone who types on and on still has
 * their session's audio written.
 */
export const INPUT_WAIT_LIMIT_MS = 3000;
let lastInput = -Infinity;
let listening = false;
/** Copies waiting for a pause, woken when the page is hidden or goes. */
const pausedCopies = new Set<() => void>();

/** A page that is hidden or going away copies what it holds at once: nobody types there. */
function wakeWaiting() {
  lastInput = -Infinity;
  for (const wake of [...pausedCopies]) wake();
}

function listenForInput() {
  if (listening || typeof window === 'undefined') return;
  listening = true;
  const heard = () => {
    lastInput = performance.now();
  };
  for (const type of ['keydown', 'pointerdown', 'input'])
    window.addEventListener(type, heard, { capture: true, passive: true });
  window.addEventListener('pagehide', wakeWaiting);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') wakeWaiting();
  });
}

/**
 * Resolves once no key or press came for `INPUT_QUIET_MS`, the page is hidden or goes, or the
 * time `until` has come.
 */
async function inputQuiet(until: number): Promise<void> {
  const left = () =>
    Math.min(lastInput + INPUT_QUIET_MS - performance.now(), until - performance.now());
  let wait = left();
  while (wait > 0) {
    await new Promise<void>((resolve) => {
      const wake = () => {
        clearTimeout(timer);
        pausedCopies.delete(wake);
        resolve();
      };
      const timer = setTimeout(wake, wait);
      pausedCopies.add(wake);
    });
    wait = left();
  }
}

/**
 * The parts of an item read out (each a fresh copy) with a turn for the page every few ms;
 * while the user types or presses, the copying waits for a pause.
 */
export async function readParts(parts: () => Iterable<unknown>): Promise<unknown[]> {
  listenForInput();
  const out: unknown[] = [];
  const until = performance.now() + INPUT_WAIT_LIMIT_MS;
  await inputQuiet(until);
  let turnStart = performance.now();
  for (const part of parts()) {
    out.push(part);
    if (performance.now() - turnStart > COPY_TURN_MS || inputWaiting()) {
      await nextTask();
      await inputQuiet(until);
      turnStart = performance.now();
    }
  }
  return out;
}

/**
 * Writes one piece of audio whole: through the worker when there is one (the parts it yields
 * are taken over), on the page otherwise, or when the worker is gone (read out again then,
 * as the first copies went with it).
 */
export async function writeSessionAudio(
  db: IDBPDatabase,
  key: string,
  parts: () => Iterable<unknown>,
): Promise<boolean> {
  const target = writer.get();
  if (target) {
    try {
      return await inWorker(target, key, await readParts(parts));
    } catch (error) {
      if (!(error instanceof WorkerGone)) throw error;
    }
  }
  return writeAudioItem(db, key, await readParts(parts));
}
