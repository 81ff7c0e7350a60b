// Transfer benchmark: the built UI in headless Debian Chromium against the emulated EP-133,
// once answering each request after 1 ms (a device over USB takes about that) and once with no
// delay, each in a fresh browser. The file manager uploads 40 short sounds and one long one (a
// drop on a row) and saves them again as a ZIP; then the bare device client moves the same
// bytes in the same page. Prints the page's time against the bare client's (the headline: at
// 1 ms, beside zero latency and the page's own time per transfer), and the worst lateness of a
// 50 ms probe timer while the page uploads.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundlePageScript, launchChromium, serveBuiltUi, until } from '../pageBench.mjs';
import { labelled } from '../machine.mjs';
import { smokeOr } from '../smoke.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const SHORT_COUNT = smokeOr(4, 40);
const SHORT_FRAMES = 14_000; // 28,000 bytes of 16-bit mono
const LONG_FRAMES = smokeOr(50_000, 500_000); // 1,000,000 bytes (100,000 in a smoke run)
const FIRST_SLOT = 1;
// the page's sample store (ui/device/cache/sampleCache.ts)
const SAMPLE_STORE_DB = 'tamblewick-sample-cache';
const BARE_FIRST_SLOT = 51;
// a path: write a CPU profile of the page upload there, and of the page download beside it
const PROFILE = process.env.TRANSFER_PROFILE;
// a path: write a Chrome trace (scripting, style, layout, paint) of the page upload there
const TRACE = process.env.TRANSFER_TRACE;
// a path: the same of the page download. Apart from the upload's, whose writing takes long
// enough for the idle sample-store sync to start and fill the store before the download.
const DOWNLOAD_TRACE = process.env.TRANSFER_DOWNLOAD_TRACE;
const downloadProfilePath = (path) => path.replace(/(\.cpuprofile)?$/, '-download.cpuprofile');
const MODEL = process.env.TRANSFER_MODEL ?? 'EP-133'; // the emulated device: EP-133, EP-1320 or EP-40
if (!['EP-133', 'EP-1320', 'EP-40'].includes(MODEL)) throw new Error(`unknown model ${MODEL}`);
// TRANSFER_KIT=1: every file is a kit (key zones in its TNGE chunk), as the EP-40 takes them
const KIT = process.env.TRANSFER_KIT === '1';
// TRANSFER_GAPS=1: also prints where the page's time between device requests goes
const GAPS = process.env.TRANSFER_GAPS === '1';
// TRANSFER_COMMIT_LOG=1: also prints, for the page upload, the components each commit drew
// (readable names need an unminified build, see BENCH_UI_DIST)
const COMMIT_LOG = process.env.TRANSFER_COMMIT_LOG === '1';
// The device's answer time of the headline: a USB device answers a request in about 1 ms.
const DEVICE_LATENCY_MS = 1;
// TRANSFER_LATENCY_MS=<n>: one run only, the emulator answering each request after a timer of
// n ms (0: on the next microtask; the browser holds a chain of timers to 4 ms or more after the
// first few)
const LATENCIES = (() => {
  if (process.env.TRANSFER_LATENCY_MS === undefined) return smokeOr([0], [DEVICE_LATENCY_MS, 0]);
  const latency = Number(process.env.TRANSFER_LATENCY_MS);
  if (!(Number.isFinite(latency) && latency >= 0))
    throw new Error('TRANSFER_LATENCY_MS: a number of 0 or more');
  return [latency];
})();

const emulatorScript = bundlePageScript(
  join(repo, 'ui', 'testing', 'device-emulator', 'browserEntry.ts'),
);
const kitScript = KIT ? bundlePageScript(join(here, 'kitWav.ts')) : '';

// Stamps every request the emulator receives with the page's clock.
const gapRecorder = `{
    const requests = window.__tamblewickDeviceEmulator.emulator.requests;
    window.__benchRequestTimes = [];
    const push = requests.push.bind(requests);
    requests.push = (...items) => {
      for (const item of items) window.__benchRequestTimes.push([performance.now(), item.sub ?? -1, item.phase ?? -1]);
      return push(...items);
    };
  }`;

// Where the time between requests goes: stamps are [ms since the start, sub-command, phase].
const gapSummary = (stamps, ms) => {
  const gaps = stamps.slice(1).map(([at, sub, phase], i) => ({
    ms: at - stamps[i][0],
    at,
    before: `${sub}.${phase}`,
  }));
  const byKind = {};
  for (const g of gaps) byKind[g.before] = (byKind[g.before] ?? 0) + g.ms;
  const largest = gaps.sort((x, y) => y.ms - x.ms).slice(0, 8);
  return [
    `first request at ${stamps[0][0].toFixed(0)} ms, last at ${stamps.at(-1)[0].toFixed(0)} ms, done at ${ms.toFixed(0)} ms`,
    `largest gaps: ${largest.map((x) => `${x.ms.toFixed(0)} ms before ${x.before} at ${x.at.toFixed(0)}`).join(', ')}`,
    `time before each kind of request (sub.phase): ${Object.entries(byKind)
      .map(([kind, t]) => `${kind} ${t.toFixed(0)} ms`)
      .join(', ')}`,
  ].join('\n  ');
};

// The function components a commit rendered, as React's developer tools find them: a child
// fiber that is the previous commit's own was not visited; one that was names itself when it
// performed work (flag 1) or was mounted.
const commitLogger = `window.__benchCommitLog = [];
  window.__benchDrawn = (root) => {
    const drawn = new Set();
    // a component drawn below one that was not is where the commit's update began (starred)
    const visit = (fiber, parentDrawn) => {
      for (let child = fiber.child; child; child = child.sibling) {
        const prev = child.alternate;
        if (prev && fiber.alternate && fiber.alternate.child === child) continue;
        const type = child.type?.render ?? child.type?.type ?? child.type;
        const name = typeof type === 'function' ? type.displayName || type.name || 'anonymous' : null;
        const isDrawn = !!name && (!prev || !!(child.flags & 1));
        if (isDrawn) drawn.add(parentDrawn ? name : '*' + name);
        visit(child, name ? isDrawn : parentDrawn);
      }
    };
    visit(root.current, false);
    return [...drawn].filter((n) => n.startsWith('*')).slice(0, 12).join(' ');
  };`;

// The files, built in the page: 16-bit mono WAVs of a tone, named so a drop keeps their order.
const pageSetup = (latencyMs) => `${emulatorScript};
  ${kitScript};
  // counts React's commits, through the hook its developer tools use
  window.__benchCommits = 0;
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true, renderers: new Map(), inject: () => 1, checkDCE() {},
    onCommitFiberRoot(_id, root, priority) {
      window.__benchCommits++;
      ${COMMIT_LOG ? 'window.__benchCommitLog.push([performance.now(), "p" + priority + " " + window.__benchDrawn(root)]);' : ''}
    },
    onCommitFiberUnmount() {}, onPostCommitFiberRoot() {},
    onScheduleFiberRoot() {},
  };
  ${COMMIT_LOG ? commitLogger : ''}
  localStorage.setItem('tamblewick_tour_completed', 'true');
  TamblewickDeviceEmulator.installDeviceEmulator(window, {
    model: '${MODEL}', serial: 'BENCH-TRANSFER', latencyMs: ${latencyMs}, sounds: [],
  });
  ${GAPS ? gapRecorder : ''}
  window.__benchWav = (frames) => {
    const data = frames * 2, out = new DataView(new ArrayBuffer(44 + data));
    const text = (at, s) => [...s].forEach((c, i) => out.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'RIFF'); out.setUint32(4, 36 + data, true); text(8, 'WAVE'); text(12, 'fmt ');
    out.setUint32(16, 16, true); out.setUint16(20, 1, true); out.setUint16(22, 1, true);
    out.setUint32(24, 46875, true); out.setUint32(28, 93750, true); out.setUint16(32, 2, true);
    out.setUint16(34, 16, true); text(36, 'data'); out.setUint32(40, data, true);
    for (let i = 0; i < frames; i++) out.setInt16(44 + i * 2, Math.round(Math.sin(i / 9) * 9000), true);
    return ${KIT ? 'window.__benchKitWav(frames)' : 'new Uint8Array(out.buffer)'};
  };
  window.__benchFiles = () => [
    ...Array.from({ length: ${SHORT_COUNT} }, (_, i) =>
      new File([window.__benchWav(${SHORT_FRAMES})], 's' + String(i + 1).padStart(2, '0') + '.wav')),
    new File([window.__benchWav(${LONG_FRAMES})], 'zlong.wav'),
  ];`;

const server = await serveBuiltUi();
// a folder: another build (say the parent commit's) whose page is measured in the same run,
// answering at once, and printed beside the headline
const COMPARE_DIST = process.env.TRANSFER_COMPARE_DIST;

/** Runs `start` in the page and waits there for `done`, with a 50 ms probe timer running. */
const timedInPage = (page, start, done) =>
  page.evaluate(
    async (startSource, doneSource) => {
      const startFn = new Function(`return (${startSource})()`);
      const doneFn = new Function(`return (${doneSource})()`);
      let worst = 0;
      // the page's long tasks (over 50 ms), for what makes the probe late
      const longTasks = [];
      const observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) longTasks.push(entry);
      });
      observer.observe({ type: 'longtask' });
      let expected = performance.now() + 50;
      const probe = setInterval(() => {
        const now = performance.now();
        worst = Math.max(worst, now - expected);
        expected = now + 50;
      }, 50);
      const commits = window.__benchCommits;
      const logFrom = window.__benchCommitLog?.length ?? 0;
      const requests = window.__tamblewickDeviceEmulator.emulator.requests.length;
      const t0 = performance.now();
      await startFn();
      await new Promise((resolve) => {
        const check = () => (doneFn() ? resolve() : setTimeout(check, 10));
        check();
      });
      const ms = performance.now() - t0;
      const stamps = (window.__benchRequestTimes ?? [])
        .filter(([at]) => at >= t0)
        .map(([at, sub, phase]) => [at - t0, sub, phase]);
      clearInterval(probe);
      for (const entry of observer.takeRecords()) longTasks.push(entry);
      observer.disconnect();
      return {
        ms,
        longTasks: longTasks
          .filter((task) => task.startTime >= t0)
          .map(
            (task) => `${Math.round(task.duration)} ms at ${Math.round(task.startTime - t0)} ms`,
          ),
        worstLateness: worst,
        commits: window.__benchCommits - commits,
        commitLog: (window.__benchCommitLog ?? [])
          .slice(logFrom)
          .map(([at, drawn]) => `${(at - t0).toFixed(0)} ms: ${drawn}`),
        requests: window.__tamblewickDeviceEmulator.emulator.requests.length - requests,
        stamps,
      };
    },
    start.toString(),
    done.toString(),
  );

/** One run against the emulator answering after `latencyMs`, in a browser of its own. */
const measure = async (latencyMs, origin = server.origin) => {
  const chromium = await launchChromium();
  try {
    return await measureIn(chromium, latencyMs, origin);
  } finally {
    await chromium.close();
  }
};

const measureIn = async (chromium, latencyMs, origin) => {
  const page = await chromium.browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.setViewport({ width: 1400, height: 900 });
  await page.evaluateOnNewDocument(pageSetup(latencyMs));
  await page.goto(`${origin}/#/file-manager`, { waitUntil: 'networkidle0' });
  await until('the slot rows', () => page.$(`tr[data-slot="${FIRST_SLOT}"]`));
  await new Promise((r) => setTimeout(r, 1000));

  // ---- through the file manager
  const cdp = await page.createCDPSession();
  // the page's own main-thread time by kind, less noisy than the wall clock on a busy machine
  await cdp.send('Performance.enable');
  const mainThread = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => (metrics.find((m) => m.name === name)?.value ?? 0) * 1000;
    return {
      task: get('TaskDuration'),
      script: get('ScriptDuration'),
      style: get('RecalcStyleDuration'),
      layout: get('LayoutDuration'),
    };
  };
  const since = (before, after) =>
    Object.fromEntries(Object.keys(before).map((k) => [k, after[k] - before[k]]));
  const startProfile = async () => {
    if (!PROFILE) return;
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  };
  const stopProfile = async (path) => {
    if (!PROFILE) return;
    const { profile } = await cdp.send('Profiler.stop');
    writeFileSync(path, JSON.stringify(profile));
  };
  // the files are made before the clock starts, as they are for the bare client
  await page.evaluate(() => {
    window.__benchDropped = window.__benchFiles();
  });
  await startProfile();
  if (TRACE) await page.tracing.start({ path: TRACE });
  const uploadStart = await mainThread();
  const pageUpload = await timedInPage(
    page,
    new Function(`return () => {
      const transfer = new DataTransfer();
      for (const file of window.__benchDropped) transfer.items.add(file);
      const row = document.querySelector('tr[data-slot="${FIRST_SLOT}"]');
      row.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }`)(),
    new Function(`return () => {
      const fs = window.__tamblewickDeviceEmulator.emulator.fs;
      for (let i = 0; i <= ${SHORT_COUNT}; i++) if (!fs.sound(${FIRST_SLOT} + i)) return false;
      return !document.querySelector('[aria-label="Cancel upload"]') &&
        document.querySelector('tr[data-slot="${FIRST_SLOT + SHORT_COUNT}"]')?.textContent.includes('zlong');
    }`)(),
  );
  const uploadThread = since(uploadStart, await mainThread());
  if (TRACE) await page.tracing.stop();
  await stopProfile(PROFILE);

  const slots = Array.from({ length: SHORT_COUNT + 1 }, (_, i) => FIRST_SLOT + i);
  await page.evaluate(() =>
    [...document.querySelectorAll('button')]
      .find((b) => (b.textContent ?? '').trim() === 'Select')
      ?.click(),
  );
  await until('row boxes', () => page.$(`[aria-label="Select slot ${FIRST_SLOT}"]`));
  await page.evaluate((list) => {
    for (const slot of list)
      document
        .querySelector(`[aria-label="Select slot ${slot}"]`)
        ?.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  }, slots);
  await until(`${slots.length} rows selected`, () =>
    page.evaluate(
      (n) => document.querySelectorAll('tr[data-selected="true"]').length === n,
      slots.length,
    ),
  );
  // Like the bare client, the page downloads every sound from the device: the copies its
  // sample store kept of the uploads (and the idle sync that would fill it again) go first,
  // so the ZIP's sounds are read from the device and checked, not served from the store.
  await page.evaluate(async (name) => {
    window.__tamblewickDeviceConnection.stopCacheSync();
    await new Promise((resolve, reject) => {
      const opened = indexedDB.open(name);
      opened.onerror = () => reject(opened.error);
      opened.onsuccess = () => {
        const db = opened.result;
        const stores = [...db.objectStoreNames];
        const tx = db.transaction(stores, 'readwrite');
        for (const store of stores) tx.objectStore(store).clear();
        tx.oncomplete = () => {
          db.close();
          resolve();
        };
        tx.onerror = () => reject(tx.error);
      };
    });
  }, SAMPLE_STORE_DB);
  await startProfile();
  if (DOWNLOAD_TRACE) await page.tracing.start({ path: DOWNLOAD_TRACE });
  const downloadStart = await mainThread();
  const pageDownload = await timedInPage(
    page,
    () =>
      [...document.querySelectorAll('button')]
        .find((b) => (b.textContent ?? '').trim() === 'Export ZIP')
        .click(),
    new Function(
      `return () => document.body.textContent.includes('${SHORT_COUNT + 1} samples saved to samples.zip')`,
    )(),
  );
  const downloadThread = since(downloadStart, await mainThread());
  if (DOWNLOAD_TRACE) await page.tracing.stop();
  if (PROFILE) await stopProfile(downloadProfilePath(PROFILE));

  // ---- the bare device client, same bytes, same page
  const bareStart = await mainThread();
  const bare = await page.evaluate(
    async (firstSlot, count) => {
      const api = window.__tamblewickDeviceConnection;
      const root = await api.listFiles();
      const sounds = root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds').nodeId;
      const files = window.__benchFiles();
      const requests = () => window.__tamblewickDeviceEmulator.emulator.requests.length;
      const r0 = requests();
      const t0 = performance.now();
      const ids = [];
      // the device service's conditional write (into slots seen empty) in one device job, as the
      // page's upload queue sends its files
      await api.runDeviceJob('the bench upload', async ({ ops }) => {
        for (let i = 0; i < files.length; i++) {
          const written = await ops.writeWav({
            slot: firstSlot + i,
            seen: null,
            folder: sounds,
            file: files[i],
            nameOverride: files[i].name.slice(0, -4),
          });
          ids.push(written.nodeId);
        }
      });
      const t1 = performance.now();
      const r1 = requests();
      let bytes = 0;
      for (const id of ids) bytes += (await api.downloadFile(id)).data.length;
      const t2 = performance.now();
      if (ids.length !== count + 1 || bytes === 0) throw new Error('bare transfer incomplete');
      const stamps = (from, to) =>
        (window.__benchRequestTimes ?? [])
          .filter(([at]) => at >= from && at <= to)
          .map(([at, sub, phase]) => [at - from, sub, phase]);
      return {
        uploadStamps: stamps(t0, t1),
        downloadStamps: stamps(t1, t2),
        upload: t1 - t0,
        download: t2 - t1,
        bytes,
        uploadRequests: r1 - r0,
        downloadRequests: requests() - r1,
      };
    },
    BARE_FIRST_SLOT,
    SHORT_COUNT,
  );
  const bareThread = since(bareStart, await mainThread());
  return {
    latencyMs,
    pageUpload,
    pageDownload,
    bare,
    uploadThread,
    downloadThread,
    bareThread,
  };
};

const answering = (latencyMs) =>
  latencyMs > 0 ? `answering after ${latencyMs} ms` : 'answering at once';

/** The lines of one run. */
const report = (run) => {
  const { pageUpload, pageDownload, bare, uploadThread, downloadThread, bareThread } = run;
  const f = (ms) => `${(ms / 1000).toFixed(2)} s`;
  console.log(
    labelled(`emulated device: ${MODEL}${KIT ? ', kits' : ''}, ${answering(run.latencyMs)}`),
  );
  console.log(
    labelled(
      `upload through the file manager: ${f(pageUpload.ms)}; bare client: ${f(bare.upload)} (${(bare.bytes / 1e6).toFixed(2)} MB each way)`,
    ),
  );
  console.log(
    labelled(
      `download from the device (ZIP) through the file manager: ${f(pageDownload.ms)}; bare client: ${f(bare.download)}`,
    ),
  );
  console.log(
    labelled(
      `worst lateness of a 50 ms probe timer during the page upload: ${pageUpload.worstLateness.toFixed(0)} ms (download: ${pageDownload.worstLateness.toFixed(0)} ms)`,
    ),
  );
  console.log(
    labelled(
      `long tasks: upload ${pageUpload.longTasks.join(', ') || 'none'}; download ${pageDownload.longTasks.join(', ') || 'none'}`,
    ),
  );
  if (GAPS) {
    console.log(labelled(`page upload:\n  ${gapSummary(pageUpload.stamps, pageUpload.ms)}`));
    console.log(labelled(`page download:\n  ${gapSummary(pageDownload.stamps, pageDownload.ms)}`));
    console.log(labelled(`bare upload:\n  ${gapSummary(bare.uploadStamps, bare.upload)}`));
    console.log(labelled(`bare download:\n  ${gapSummary(bare.downloadStamps, bare.download)}`));
  }
  if (COMMIT_LOG)
    console.log(labelled(`page upload's commits:\n  ${pageUpload.commitLog.join('\n  ')}`));
  const thread = (t) =>
    `${t.task.toFixed(0)} ms (script ${t.script.toFixed(0)}, style ${t.style.toFixed(0)}, layout ${t.layout.toFixed(0)})`;
  console.log(
    labelled(
      `page main thread busy: upload ${thread(uploadThread)}, download ${thread(downloadThread)}; bare client, both ways: ${thread(bareThread)}`,
    ),
  );
  console.log(
    labelled(
      `React commits: upload ${pageUpload.commits} for ${pageUpload.requests} requests (bare client: ${bare.uploadRequests}), download ${pageDownload.commits} for ${pageDownload.requests} requests (bare client: ${bare.downloadRequests})`,
    ),
  );
  console.log(
    labelled(
      `upload page/bare client ${(pageUpload.ms / bare.upload).toFixed(2)}, download ${(pageDownload.ms / bare.download).toFixed(2)}, both ${bothRatio(run).toFixed(2)}; the page's own time (page less bare client): upload ${ownMs(run).upload.toFixed(0)} ms, download ${ownMs(run).download.toFixed(0)} ms`,
    ),
  );
};

const bothRatio = ({ pageUpload, pageDownload, bare }) =>
  (pageUpload.ms + pageDownload.ms) / (bare.upload + bare.download);
// What the page adds to a transfer beyond the bare client's exchanges.
const ownMs = ({ pageUpload, pageDownload, bare }) => ({
  upload: pageUpload.ms - bare.upload,
  download: pageDownload.ms - bare.download,
});

try {
  const runs = [];
  for (const latency of LATENCIES) {
    const run = await measure(latency);
    report(run);
    runs.push(run);
  }
  const [headline, ...others] = runs;
  // The page's own work is what it adds when the device answers at once; with a device that
  // takes time its extra requests wait too.
  const quick = runs.find((run) => run.latencyMs === 0) ?? headline;
  const own = ownMs(quick);
  const beside = others
    .map((run) => `${answering(run.latencyMs)}: ${bothRatio(run).toFixed(2)}`)
    .join('; ');
  const commits = runs
    .map((run) => `${run.pageUpload.commits} ${answering(run.latencyMs)}`)
    .join(', ');
  let compared = '';
  if (COMPARE_DIST) {
    const other = await serveBuiltUi(COMPARE_DIST);
    try {
      console.log(`---- the build in ${COMPARE_DIST}`);
      const run = await measure(0, other.origin);
      report(run);
      compared = `; the build in ${COMPARE_DIST}, answering at once: own cost per upload ${ownMs(run).upload.toFixed(0)} ms, ZIP ${ownMs(run).download.toFixed(0)} ms, ${run.pageUpload.commits} React commits per upload`;
    } finally {
      await other.close();
    }
  }
  console.log(
    labelled(
      `ratio: upload+download page/bare client, device ${answering(headline.latencyMs)}: ${bothRatio(headline).toFixed(2)} (target <= 1.3)${beside ? `; ${beside}` : ''}; React commits per upload: ${commits} (target <= 12 each); the page's own cost per transfer (page less bare client, ${answering(quick.latencyMs)}): upload ${own.upload.toFixed(0)} ms, ZIP ${own.download.toFixed(0)} ms${compared}`,
    ),
  );
} finally {
  await server.close();
}
