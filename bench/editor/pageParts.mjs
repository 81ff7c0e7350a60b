// The steps the editor benchmark takes in a page, shared by its browser run (run.mjs) and its
// run in the real program (program.ts): the made WAV and the page's probes, the bare decode,
// loading samples into the editor, waiting for their waveforms, typing a name, and the
// splitter's buttons and source waveform.

import { writeFileSync } from 'node:fs';
import { TRACE_CATEGORIES } from '../pageBench.mjs';
import { smokeOr } from '../smoke.mjs';

// the song's length (a smoke run takes a few seconds of it)
export const SECONDS = Number(process.env.EDITOR_BENCH_SECONDS ?? smokeOr(4, 180));
export const RATE = 44_100;
export const KEYSTROKES = smokeOr(5, 20);
// a page's wait once its editor is open, and after a load for the session write it starts
export const OPEN_SETTLE_MS = smokeOr(200, 1000);
export const AFTER_LOAD_MS = Number(process.env.EDITOR_BENCH_AFTER_LOAD_MS ?? smokeOr(300, 3000));
// longest wait for a load to be drawn before the run is given up (24 songs take 10-15 s here)
export const LOAD_LIMIT_MS = 120_000;

/** Starts a CPU profile and a trace as asked; the returned function stops them. */
export async function recording(page, profile, trace) {
  const cdp = profile ? await page.createCDPSession() : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  if (trace) await page.tracing.start({ path: trace, categories: TRACE_CATEGORIES });
  return async () => {
    if (trace) await page.tracing.stop();
    if (cdp) writeFileSync(profile, JSON.stringify((await cdp.send('Profiler.stop')).profile));
  };
}

/** The median of a list of numbers. */
export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

// In the page: a 16-bit stereo WAV of a few detuned tones under a little noise (so no codec or
// peak shortcut sees silence), and probes of long tasks and of event-to-paint latency. The same
// formula makes the file on disk for the program (`benchWavBytes`).
// (`__name`: the helper tsx's transform wraps named functions in, which scripts it runs hand to
// the page inside the functions they evaluate there.)
export const PAGE_SETUP = `
  window.__name = window.__name || ((f) => f);
  // the editor's first-visit tour seen (the browser build keeps it here; the program, in its store)
  localStorage.setItem('tour_seen:sample-editor', 'true');
  window.__benchWav = ${benchWavBytes.toString()};
  window.__benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__benchLongTasks.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  window.__benchEvents = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      window.__benchEvents.push({
        name: e.name,
        start: e.startTime,
        ms: e.duration,
        // before its handlers ran, in them, and from them to the frame that showed it
        parts: [e.processingStart - e.startTime, e.processingEnd - e.processingStart, e.startTime + e.duration - e.processingEnd],
      });
  }).observe({ type: 'event', durationThreshold: 16, buffered: true });
`;

/** The benchmark's WAV: `seconds` of 16-bit stereo at 44.1 kHz, varied by `seed`. */
export function benchWavBytes(seconds, seed) {
  const rate = 44100;
  const frames = Math.round(seconds * rate),
    data = frames * 4;
  const out = new DataView(new ArrayBuffer(44 + data));
  const text = (at, s) => [...s].forEach((c, i) => out.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  out.setUint32(4, 36 + data, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  out.setUint32(16, 16, true);
  out.setUint16(20, 1, true);
  out.setUint16(22, 2, true);
  out.setUint32(24, rate, true);
  out.setUint32(28, rate * 4, true);
  out.setUint16(32, 4, true);
  out.setUint16(34, 16, true);
  text(36, 'data');
  out.setUint32(40, data, true);
  let noise = seed * 7919 + 1;
  for (let i = 0; i < frames; i++) {
    noise = (noise * 1103515245 + 12345) >>> 0;
    const n = (noise / 4294967296 - 0.5) * 1200;
    const l = Math.sin(i * 0.0313 * (1 + seed / 50)) * 7000 + Math.sin(i * 0.0049) * 4000 + n;
    const r = Math.sin(i * 0.0271) * 7000 + Math.sin(i * 0.0061 * (1 + seed / 40)) * 4000 - n;
    out.setInt16(44 + i * 4, l, true);
    out.setInt16(46 + i * 4, r, true);
  }
  return new Uint8Array(out.buffer);
}

/** The page's own decode of a fresh copy of the benchmark file, on a context at the app's rate. */
export const bareDecode = (page) =>
  page.evaluate(
    async (s, rate) => {
      const bytes = window.__benchWav(s, 0);
      const context = new AudioContext({ sampleRate: rate });
      const t0 = performance.now();
      const buffer = await context.decodeAudioData(bytes.buffer);
      const ms = performance.now() - t0;
      await context.close();
      if (buffer.length !== s * rate) throw new Error('bare decode gave the wrong length');
      return ms;
    },
    SECONDS,
    RATE,
  );

/** Longest long task and worst event latency recorded since `from` (page time). */
export const worstSince = (page, from, names) =>
  page.evaluate(
    (t, list) => {
      const events = window.__benchEvents.filter(
        (e) => e.start >= t && (!list || list.includes(e.name)),
      );
      const worst = events.reduce((a, e) => (!a || e.ms > a.ms ? e : a), null);
      return {
        task: Math.max(0, ...window.__benchLongTasks.filter((e) => e.start >= t).map((e) => e.ms)),
        event: worst?.ms ?? 0,
        parts: worst?.parts.map((ms) => Math.round(ms)).join(' / ') ?? '-',
        handling: worst?.parts[1] ?? 0,
      };
    },
    from,
    names,
  );

/**
 * Drops `count` copies of the benchmark file on the editor's file input at once. The files are
 * made first and given `settleMs` each to reach the browser's file store before the clock
 * starts, as a file on disk is there before anyone picks it (a file made in the page just
 * before is still being handed over, and a read waits for that).
 */
export const loadSamples = async (page, count, settleMs) => {
  await page.evaluate(
    (n, s) => {
      window.__benchFiles = Array.from(
        { length: n },
        (_, i) => new File([window.__benchWav(s, i)], `song${String(i + 1).padStart(2, '0')}.wav`),
      );
    },
    count,
    SECONDS,
  );
  await new Promise((r) => setTimeout(r, settleMs * count));
  return page.evaluate(() => {
    const transfer = new DataTransfer();
    for (const file of window.__benchFiles) transfer.items.add(file);
    window.__benchFiles = null;
    const input = document.querySelector('input[type=file][multiple]');
    input.files = transfer.files;
    const t0 = performance.now();
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return t0;
  });
};

/**
 * Resolves in the page once `count` waveforms of the full length are drawn and a frame painted.
 * Fails instead when the editor shows its error notice (a file it could not read) or nothing is
 * drawn within `LOAD_LIMIT_MS`, so a failed load ends the run with the page's words rather than
 * waiting for ever.
 */
export const waitWaveforms = (page, count) =>
  page.evaluate(
    async (n, s, limit) => {
      const label = `Waveform visualization, ${s.toFixed(2)} seconds duration`;
      const started = performance.now();
      await new Promise((resolve, reject) => {
        const check = () => {
          const drawn = document.querySelectorAll(
            `:is(canvas[aria-label="${label}"], img[alt="${label}"]):not([aria-busy="true"])`,
          ).length;
          if (drawn >= n) return resolve();
          const notice = [...document.querySelectorAll('[role="alert"]')].find((a) =>
            a.textContent.startsWith('Error'),
          );
          if (notice) return reject(new Error(`the editor says: ${notice.textContent}`));
          if (performance.now() - started > limit)
            return reject(new Error(`${drawn} of ${n} waveforms drawn after ${limit / 1000} s`));
          setTimeout(check, 5);
        };
        check();
      });
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return performance.now();
    },
    count,
    SECONDS,
    LOAD_LIMIT_MS,
  );

const nameField = () =>
  [...document.querySelectorAll('label')]
    .find((l) => l.textContent.trim() === 'Sample Name')
    ?.control?.closest('input');

/**
 * `KEYSTROKES` keys typed into the sample name as a person types (bursts of five 120 ms apart,
 * with pauses long enough for the session to be written); the worst keystroke-to-paint
 * latency of them. `until` polls a probe (pageBench's).
 */
export async function typeName(page, until) {
  const name = await until('the sample name field', () =>
    page.evaluateHandle(nameField).then((h) => h.asElement()),
  );
  await name.click({ clickCount: 3 });
  await page.keyboard.press('Backspace');
  const k0 = await page.evaluate(() => performance.now());
  const word = 'BrightPadLayerNumber';
  for (let i = 0; i < KEYSTROKES; i++) {
    await page.keyboard.type(word[i % word.length]);
    await new Promise((r) => setTimeout(r, i % 5 === 4 ? smokeOr(200, 1500) : 120));
  }
  await new Promise((r) => setTimeout(r, smokeOr(300, 2500)));
  const typed = await page.evaluate(
    (source) => new Function(`return (${source})()`)()?.value,
    nameField.toString(),
  );
  if (typed !== word.slice(0, KEYSTROKES)) throw new Error(`the name field holds "${typed}"`);
  return worstSince(page, k0, ['keydown', 'keypress', 'input', 'keyup']);
}

/**
 * The page's session store: `pieces`, the samples whose audio it holds (each stored whole, in
 * a transaction of its own), and `saved`, how many of them the latest session record refers
 * to (a record is written only once all of its audio is stored).
 */
export const sessionAudioStored = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('tamblewick-sessions');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains('sessionAudio')) {
            db.close();
            return resolve({ pieces: 0, saved: 0 });
          }
          const tx = db.transaction(['sessions', 'sessionAudio']);
          const sessions = tx.objectStore('sessions').getAll();
          const keys = tx.objectStore('sessionAudio').getAllKeys();
          tx.onerror = () => reject(tx.error);
          tx.oncomplete = () => {
            db.close();
            const latest = sessions.result.reduce(
              (a, b) => (a && a.metadata.updatedAt >= b.metadata.updatedAt ? a : b),
              null,
            );
            const stored = new Set(keys.result.map((k) => k[0]));
            const saved = (latest?.metadata.audioKeys ?? []).filter((k) => stored.has(k)).length;
            resolve({ pieces: stored.size, saved });
          };
        };
      }),
  );

/** Waits (polling once a second) until the latest session is saved with `count` samples' audio. */
export async function sessionAudioWritten(page, count) {
  const started = Date.now();
  for (;;) {
    const { saved } = await sessionAudioStored(page);
    if (saved >= count) return Date.now() - started;
    if (Date.now() - started > LOAD_LIMIT_MS * 2)
      throw new Error(`the session was saved with the audio of ${saved} of ${count} samples`);
    await new Promise((r) => setTimeout(r, 1000));
  }
}

/**
 * The typing rounds twice: right after the load, while the session's audio is being written
 * (each round with the samples whose audio was stored as it began and ended: the write may
 * end during the first), then again once the session is saved with all of it. `around` wraps
 * the first set (a profile or a trace).
 */
export async function typingBothWays(page, samples, rounds, until, around = async (w) => w()) {
  const during = await around(async () => {
    const typed = [];
    for (let round = 0; round < rounds; round++) {
      const before = (await sessionAudioStored(page)).pieces;
      const worst = await typeName(page, until);
      typed.push({ ...worst, stored: [before, (await sessionAudioStored(page)).pieces] });
    }
    return typed;
  });
  const waited = await sessionAudioWritten(page, samples);
  await new Promise((r) => setTimeout(r, AFTER_LOAD_MS));
  const after = await typingRounds(page, rounds, until);
  return { during, waited, after };
}

/** Clicks the button whose text is `text` and returns the page time of the click. */
export const clickButton = (page, text) =>
  page.evaluate(async (t) => {
    const find = () =>
      [...document.querySelectorAll('button')].find(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled && b.dataset.disabled !== 'true',
      );
    const deadline = performance.now() + 300_000;
    while (!find()) {
      if (performance.now() > deadline) throw new Error(`no button "${t}"`);
      await new Promise((r) => setTimeout(r, 5));
    }
    const t0 = performance.now();
    find().click();
    return t0;
  }, text);

/** Page time once the splitter's source waveform of `SECONDS` is drawn and a frame painted. */
export const sourceWaveformDrawn = (page) =>
  page.evaluate(async (s) => {
    const label = `Waveform visualization, ${s.toFixed(2)} seconds duration`;
    const deadline = performance.now() + 300_000;
    while (!document.querySelector(`canvas[aria-label="${label}"]:not([aria-busy="true"])`)) {
      if (performance.now() > deadline) throw new Error('the source waveform never showed');
      await new Promise((r) => setTimeout(r, 5));
    }
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now();
  }, SECONDS);

/** The longest task recorded from `from` to `to` (page times). */
export const longestTask = (page, from, to = Infinity) =>
  page.evaluate(
    (a, b) =>
      Math.max(
        0,
        ...window.__benchLongTasks.filter((e) => e.start >= a && e.start < b).map((e) => e.ms),
      ),
    from,
    to,
  );

/**
 * The import, `rounds` times: each round opens a fresh editor (`open()` resolves to its page
 * and a close function), decodes the file bare in that page, then imports it and times it until
 * drawn; after the last import (and the session write it starts) one more bare decode. The
 * baseline is the median of those interleaved decodes, so a decode slowed by other work on the
 * machine moves the baseline by one place in the order, not by its own swing.
 */
export async function importRounds({ open, rounds, settleMs, step, measure }) {
  const imports = [];
  const bares = [];
  let task = 0;
  for (let round = 0; round < rounds; round++) {
    step(`import: round ${round + 1} of ${rounds}`);
    const { page, close } = await open();
    try {
      bares.push(await bareDecode(page));
      const t0 = await loadSamples(page, 1, settleMs);
      const t1 = await waitWaveforms(page, 1);
      imports.push(t1 - t0);
      task = Math.max(task, (await worstSince(page, t0)).task);
      await measure?.(page, round);
      if (round === rounds - 1) {
        // The session write that follows the import ends before the last bare decode.
        await new Promise((r) => setTimeout(r, AFTER_LOAD_MS));
        bares.push(await bareDecode(page));
      }
    } finally {
      await close();
    }
  }
  return { imports, bares, bare: median(bares), task };
}

/** `rounds` of typing into the sample name of a loaded editor: the worst keystroke of each. */
export async function typingRounds(page, rounds, until) {
  const worst = [];
  for (let round = 0; round < rounds; round++) worst.push(await typeName(page, until));
  return worst;
}

/**
 * The splitter's source preview: "Browse for an Audio File" until the source waveform is drawn,
 * "Extract Stems" then "Cancel Extraction" until it is drawn again, "Choose a Different File"
 * with the same file; a bare decode before, between and after them (their median is the
 * baseline). `around` wraps the first preview (a profile or a trace).
 */
export async function splitterSteps(page, around = async (work) => work()) {
  const bares = [await bareDecode(page)];
  let t0 = 0;
  let t1 = 0;
  await around(async () => {
    t0 = await clickButton(page, 'Browse for an Audio File');
    t1 = await sourceWaveformDrawn(page);
  });
  const longestFirst = await longestTask(page, t0, t1);
  bares.push(await bareDecode(page));
  await clickButton(page, 'Extract Stems');
  const c0 = await clickButton(page, 'Cancel Extraction');
  const afterCancel = (await sourceWaveformDrawn(page)) - c0;
  bares.push(await bareDecode(page));
  const a0 = await clickButton(page, 'Choose a Different File');
  const again = (await sourceWaveformDrawn(page)) - a0;
  bares.push(await bareDecode(page));
  return {
    first: t1 - t0,
    afterCancel,
    again,
    bares,
    bare: median(bares),
    longestFirst,
    longestTask: await longestTask(page, t0),
  };
}
