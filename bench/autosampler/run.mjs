// Auto-sampler benchmark: headless Chromium records the longest note a session allows with the
// real MediaRecorder, then processes it at every output rate (mono and stereo) and prints the
// processing time over the note's length (at most 0.1: a note is done long before the next
// capture ends).
import { runPageBench } from '../pageBench.mjs';
import { labelled } from '../machine.mjs';
import { judged, smokeOr } from '../smoke.mjs';

const LIMIT = 0.1;
const r = await runPageBench('bench/autosampler/benchPage.ts', smokeOr(1500, undefined), {
  args: ['--autoplay-policy=no-user-gesture-required'],
});
console.log(
  labelled(
    `recording: ${r.mimeType}, ${r.blobBytes} bytes, decodes to ${r.recordedSeconds.toFixed(3)} s ` +
      `at ${r.recordedRate} Hz (note length ${r.noteMs} ms)`,
  ),
);
let worst = 0;
for (const row of r.results) {
  const ratio = row.medianMs / r.noteMs;
  worst = Math.max(worst, ratio);
  console.log(
    labelled(
      `${row.sampleRate} Hz, ${row.channels === 1 ? 'mono' : 'stereo'}: median ${row.medianMs.toFixed(1)} ms ` +
        `(worst ${row.worstMs.toFixed(1)} ms), ${row.outputFrames} frames, WAV ${row.wavBytes} bytes, ` +
        `ratio: ${ratio.toFixed(2)}`,
    ),
  );
}
console.log(
  labelled(
    `ratio: ${worst.toFixed(2)} (slowest rate: processing time / note length; limit ${LIMIT})`,
  ),
);
const ok = judged(worst <= LIMIT);
console.log(ok ? 'PASS' : 'FAIL');
process.exit(ok ? 0 : 1);
