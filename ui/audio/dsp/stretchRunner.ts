// Runs pitch-preserving stretches in a Web Worker so the page stays responsive, falling
// back to the calling thread where no worker can be made (Node tests).
import { stretchChannels, type TimeStretchOptions } from './olaStretch';

export interface StretchRequest {
  id: number;
  channels: Float32Array[];
  factor: number;
  options: TimeStretchOptions;
}

export type StretchReply =
  | { id: number; kind: 'progress'; fraction: number }
  | { id: number; kind: 'done'; channels: Float32Array[] }
  | { id: number; kind: 'error'; message: string };

export interface StretchCall {
  onProgress?: (fraction: number) => void;
  signal?: AbortSignal;
}

type WorkerFactory = () => Worker;

const defaultFactory: WorkerFactory = () =>
  new Worker(new URL('./stretch.worker.ts', import.meta.url), { type: 'module' });

let factory: WorkerFactory | null = typeof Worker === 'function' ? defaultFactory : null;
let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<
  number,
  { resolve(c: Float32Array[]): void; reject(e: Error): void; call: StretchCall }
>();

/** Pages built without Vite (test harnesses) hand in their own way of making the worker. */
export function setStretchWorkerFactory(make: WorkerFactory | null): void {
  worker?.terminate();
  worker = null;
  factory = make;
}

function failAll(error: Error) {
  for (const entry of pending.values()) entry.reject(error);
  pending.clear();
}

function ensureWorker(): Worker | null {
  if (worker || !factory) return worker;
  try {
    worker = factory();
  } catch (error) {
    console.warn('[AudioProcessing] Stretch worker unavailable, stretching on the page:', error);
    factory = null;
    return null;
  }
  worker.onmessage = (event: MessageEvent<StretchReply>) => {
    const reply = event.data;
    const entry = pending.get(reply.id);
    if (!entry) return;
    if (reply.kind === 'progress') return entry.call.onProgress?.(reply.fraction);
    pending.delete(reply.id);
    if (reply.kind === 'done') entry.resolve(reply.channels);
    else entry.reject(new Error(reply.message));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    failAll(new Error(event.message || 'Time-stretch worker failed'));
    worker?.terminate();
    worker = null;
  };
  return worker;
}

const abortError = () => new DOMException('The operation was cancelled', 'AbortError');

/** Stretches planar channels; cancelling stops the worker at once. */
export function stretchPlanar(
  channels: Float32Array[],
  factor: number,
  options: TimeStretchOptions,
  call: StretchCall = {},
): Promise<Float32Array[]> {
  if (call.signal?.aborted) return Promise.reject(abortError());
  const target = ensureWorker();
  if (!target) {
    try {
      return Promise.resolve(stretchChannels(channels, factor, options, call.onProgress));
    } catch (error) {
      return Promise.reject(error);
    }
  }
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, call });
    call.signal?.addEventListener('abort', () => {
      if (!pending.delete(id)) return;
      // The worker is busy with this job; stopping it is the only way to stop the job.
      const stopped = worker;
      worker = null;
      stopped?.terminate();
      failAll(abortError());
      reject(abortError());
    });
    const copies = channels.map((c) => c.slice());
    const request: StretchRequest = { id, channels: copies, factor, options };
    target.postMessage(
      request,
      copies.map((c) => c.buffer),
    );
  });
}
