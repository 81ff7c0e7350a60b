// Page script of the stretch benchmark: 20 s of stereo stretched by 2 in "balanced" mode,
// in the worker while the page's long tasks are recorded, then on the page for comparison.
import { setStretchWorkerFactory, timeStretch } from '../../ui/audio';

const useWorker = () => setStretchWorkerFactory(() => new Worker('/stretch.worker.js'));
useWorker();

function stereoMaterial(seconds: number, rate = 44100): AudioBuffer {
  const buffer = new AudioBuffer({
    length: Math.round(seconds * rate),
    numberOfChannels: 2,
    sampleRate: rate,
  });
  const left = buffer.getChannelData(0);
  const right = buffer.getChannelData(1);
  for (let i = 0; i < left.length; i++) {
    const t = i / rate;
    left[i] = 0.4 * Math.sin(2 * Math.PI * 220 * t) + 0.2 * Math.sin(2 * Math.PI * 331 * t);
    right[i] = 0.4 * Math.sin(2 * Math.PI * 165 * t) * Math.exp(-(t % 0.5) * 6);
  }
  return buffer;
}

async function measure(seconds: number) {
  const input = stereoMaterial(seconds);
  const tasks: number[] = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((e) => tasks.push(e.duration)),
  );
  observer.observe({ entryTypes: ['longtask'] });
  let worstGap = 0;
  let worstGapAt = 0;
  const started = performance.now();
  let last = started;
  const timer = setInterval(() => {
    const now = performance.now();
    if (now - last > worstGap) {
      worstGap = now - last;
      worstGapAt = last - started;
    }
    last = now;
  }, 5);
  const out = await timeStretch(input, 2, { quality: 'balanced' });
  const elapsedMs = performance.now() - started;
  clearInterval(timer);
  await new Promise((resolve) => setTimeout(resolve, 100));
  observer.disconnect();
  return {
    elapsedMs,
    outputSeconds: out.duration,
    longestTaskMs: tasks.reduce((m, d) => Math.max(m, d), 0),
    longTasks: tasks.length,
    worstTimerGapMs: worstGap,
    worstTimerGapAtMs: worstGapAt,
  };
}

async function runBench(seconds: number) {
  useWorker();
  const worker = await measure(seconds);
  setStretchWorkerFactory(null);
  const page = await measure(seconds);
  useWorker();
  return { seconds, worker, page };
}

Object.assign(globalThis, { runBench });
