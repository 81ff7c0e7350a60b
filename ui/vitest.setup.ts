// Every test file starts as if alone: a fresh in-memory IndexedDB, empty web storage, an empty
// page and real timers, also where files share one module graph and one page (`isolate: false`
// in vite.config.ts), since this file runs again before each of them.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { cleanup } from '@testing-library/react';
import { configure } from '@testing-library/dom';
import { afterAll, vi } from 'vitest';
import { stubMatchMedia } from './core/testing/matchMedia';
import { setFallbackHost } from './host/bridge';

// the time zone the run started in (a file that sets its own runs alone)
const zone = globalThis as { __testTimeZone?: string };
zone.__testTimeZone ??= process.env.TZ ?? '';
if (zone.__testTimeZone) process.env.TZ = zone.__testTimeZone;
else delete process.env.TZ;
// what an earlier file put on the window (a desktop host, an emulator) and its fake host
const left = globalThis as { __testWindowKeys?: Set<string> };
left.__testWindowKeys ??= new Set(Object.getOwnPropertyNames(window));
for (const key of Object.getOwnPropertyNames(window))
  if (!left.__testWindowKeys.has(key) && !key.startsWith('__test'))
    delete (window as unknown as Record<string, unknown>)[key];
setFallbackHost(null);
globalThis.indexedDB = new IDBFactory();
localStorage.clear();
sessionStorage.clear();
document.body.innerHTML = '';
vi.useRealTimers();
// what a file left mounted is unmounted before the next one
afterAll(() => cleanup());

// A render on a busy machine can take seconds: findBy* and waitFor keep looking for up to
// ten (they return as soon as what they wait for is there).
configure({ asyncUtilTimeout: 10_000 });

// Mantine's media-query hooks read matchMedia, which happy-dom lacks: every query misses.
stubMatchMedia();
