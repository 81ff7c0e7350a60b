// A turn between slices of long work in a plain Node process (the benches run the device
// client there): it comes even when nothing else keeps the process alive, and once every
// turn owed has come the process is free to end.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const nextTaskFile = join(__dirname, 'nextTask.ts');

describe('nextTask in Node', () => {
  it('resolves every turn, one after another and several at once, and lets the process end', () => {
    const script = `
      const { nextTask } = await import(${JSON.stringify(nextTaskFile)});
      await nextTask();
      await nextTask();
      await Promise.all([nextTask(), nextTask(), nextTask()]);
      console.log('all turns came');
    `;
    // The child ends by itself once its turns have come; the timeout only stops a child that
    // a port held open, so that the failure is reported instead of hanging the suite.
    const output = execFileSync(
      process.execPath,
      ['--import', 'tsx', '--input-type=module', '-e', script],
      { cwd: join(__dirname, '..'), encoding: 'utf8', timeout: 60_000 },
    );
    expect(output.trim()).toBe('all turns came');
  });
});
