import type { Page } from 'puppeteer-core';

// Records every command the page sends through the real bridge, with its outcome. The host
// defines its bridge object (frozen, not writable) before any page script; the recorder runs
// earlier still (`page.evaluateOnNewDocument(RECORD_CALLS)`, then a reload) and wraps the
// object as it is defined.
export const RECORD_CALLS = `(() => {
  const calls = [];
  window.__twCalls = calls;
  const wrap = (bridge) => Object.freeze({
    invoke(name, args) {
      const entry = { name, args, outcome: 'pending' };
      calls.push(entry);
      const p = bridge.invoke(name, args);
      p.then((r) => { entry.outcome = 'ok'; entry.result = r; }, (e) => {
        entry.outcome = 'error';
        entry.error = typeof e?.message === 'string' ? e.message : String(e);
        entry.kind = typeof e?.kind === 'string' ? e.kind : undefined;
      });
      return p;
    },
    listen: (...a) => bridge.listen(...a),
  });
  const define = Object.defineProperty;
  Object.defineProperty = function (target, key, descriptor) {
    if (target === window && key === '__TAMBLEWICK_HOST__' && descriptor && descriptor.value) {
      descriptor = { ...descriptor, value: wrap(descriptor.value) };
    }
    return define.call(Object, target, key, descriptor);
  };
})();`;

export interface RecordedCall {
  name: string;
  args: Record<string, unknown>;
  outcome: 'pending' | 'ok' | 'error';
  result?: unknown;
  /** The refusal's text and kind, as the page received them. */
  error?: string;
  kind?: string;
}

/** Every call the page has sent since the recorder was put in, in order. */
export const recordedCalls = (page: Page) =>
  page.evaluate(() => (window as unknown as { __twCalls: RecordedCall[] }).__twCalls);
