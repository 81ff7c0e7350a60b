import { afterEach, describe, expect, it } from 'vitest';
import { createFakeHost } from './fakeHost';
import { invoke, listen, setFallbackHost } from './bridge';
import type { HostCommandName } from './contract';

// Names outside the contract, which only a test sends.
const offContract = (name: string) => name as HostCommandName;

describe('host bridge outside the desktop program', () => {
  afterEach(() => setFallbackHost(null));

  it('answers the version and refuses unknown commands with the host text', async () => {
    await expect(invoke('plugin:app|version')).resolves.toBe('1.6.0');
    await expect(invoke(offContract('nope'))).rejects.toThrow('Command nope not found');
  });

  it('delivers events to listeners until they unlisten', () => {
    const host = createFakeHost();
    setFallbackHost(host);
    const seen: unknown[] = [];
    const unlisten = listen<number>('tick', (e) => seen.push(e.payload));
    host.emit('tick', 1);
    unlisten();
    host.emit('tick', 2);
    expect(seen).toEqual([1]);
  });

  it('passes the arguments a command was called with', async () => {
    const host = createFakeHost();
    setFallbackHost(host);
    host.handle('echo', (args) => args.value);
    await expect(invoke(offContract('echo'), { value: 42 })).resolves.toBe(42);
    expect(host.calls.at(-1)).toEqual({ name: 'echo', args: { value: 42 } });
  });
});
