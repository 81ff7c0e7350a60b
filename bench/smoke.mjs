// A bench's smoke run (BENCH_SMOKE=1): every step once on the smallest input, no figure judged,
// so the test suite finds a bench that no longer runs (e2e/browser/benchSmoke.e2e.ts and
// e2e/desktop/benchSmoke.e2e.ts run them). Each bench picks its sizes with `smokeOr`.
export const SMOKE = process.env.BENCH_SMOKE === '1';

/** `small` in a smoke run, `full` otherwise. */
export const smokeOr = (small, full) => (SMOKE ? small : full);

/** A bench's verdict: what it measured in a real run; in a smoke run, that it ran. */
export const judged = (ok) => {
  if (SMOKE) console.log(`smoke run: figures not judged (they would ${ok ? 'pass' : 'fail'})`);
  return SMOKE || ok;
};
