// The label every bench line that prints a time or a ratio ends with: the processor model and
// the kernel set the run used, "[AMD EPYC family 26 model 2; kernels: none (no engine code)]".
// One tool makes it for every bench (bench/machine/bench_machine, built with the native tree;
// the native benches link its code), so the scripts here only run it.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');

/** Where the tool is: $BENCH_MACHINE, else bench/machine/bench_machine of $BUILD_DIR (build). */
export function machineTool() {
  if (process.env.BENCH_MACHINE) return process.env.BENCH_MACHINE;
  return join(resolve(repo, process.env.BUILD_DIR ?? 'build'), 'bench', 'machine', 'bench_machine');
}

const labels = new Map();

/**
 * The label for work done by `kernels`: 'none' (page code, decoding: no engine code), 'engine'
 * (the separation engine, on the set it picks in this environment), 'onnxruntime' or
 * 'engine+onnxruntime'.
 */
export function machineLabel(kernels = 'none') {
  if (!labels.has(kernels)) {
    const tool = machineTool();
    if (!existsSync(tool)) {
      throw new Error(
        `${tool} is missing: it names the processor and kernels on every bench line; run ` +
          '`make bench-machine` (or `make build`) first',
      );
    }
    labels.set(kernels, execFileSync(tool, [kernels], { encoding: 'utf8' }).trim());
  }
  return labels.get(kernels);
}

/** `line` with the label after it. */
export function labelled(line, kernels = 'none') {
  return `${line} ${machineLabel(kernels)}`;
}
