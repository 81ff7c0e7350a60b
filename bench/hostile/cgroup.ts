// A memory cgroup for the measured program: cgroup v2 where its memory controller is mounted
// (memory.max, memory.peak or memory.current), else the v1 memory hierarchy
// (memory.limit_in_bytes, memory.max_usage_in_bytes, which a write of 0 resets).
import { existsSync, mkdirSync, readFileSync, rmdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export interface MemoryCgroup {
  kind: 'cgroup v2' | 'cgroup v1';
  procsFile: string;
  current(): number;
  /** The high-water mark since the last reset, or null where the kernel keeps none. */
  peak(): number | null;
  resetPeak(): void;
  remove(): void;
}

const V2_ROOT = '/sys/fs/cgroup';
const V1_ROOT = '/sys/fs/cgroup/memory';

function v2HasMemory(): boolean {
  const controllers = join(V2_ROOT, 'cgroup.controllers');
  return (
    existsSync(controllers) && readFileSync(controllers, 'utf8').split(/\s+/).includes('memory')
  );
}

const readNumber = (path: string) => Number(readFileSync(path, 'utf8').trim());

export function memoryCgroup(name: string, limitBytes: number): MemoryCgroup {
  const v2 = v2HasMemory();
  if (!v2 && !existsSync(join(V1_ROOT, 'memory.limit_in_bytes'))) {
    throw new Error('No memory cgroup controller is mounted (neither v2 nor v1).');
  }
  const dir = join(v2 ? V2_ROOT : V1_ROOT, name);
  mkdirSync(dir, { recursive: true });
  const file = (f: string) => join(dir, f);
  writeFileSync(file(v2 ? 'memory.max' : 'memory.limit_in_bytes'), String(limitBytes));
  const peakFile = file(v2 ? 'memory.peak' : 'memory.max_usage_in_bytes');
  const currentFile = file(v2 ? 'memory.current' : 'memory.usage_in_bytes');
  // Older v2 kernels have no memory.peak, and some refuse a reset: the sampled current stands.
  let peakResettable = existsSync(peakFile);
  return {
    kind: v2 ? 'cgroup v2' : 'cgroup v1',
    procsFile: file('cgroup.procs'),
    current: () => readNumber(currentFile),
    peak: () => (peakResettable ? readNumber(peakFile) : null),
    resetPeak() {
      if (!peakResettable) return;
      try {
        writeFileSync(peakFile, v2 ? 'reset' : '0');
      } catch {
        peakResettable = false;
      }
    },
    remove() {
      try {
        rmdirSync(dir);
      } catch {
        // still has a process in it (the X server's child may linger a moment)
      }
    },
  };
}
