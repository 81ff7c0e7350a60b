import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The Web MIDI script the host injects into every page, run here over a fake bridge.
const script = readFileSync(resolve(__dirname, '../../host/resources/webmidi.js'), 'utf8');

type Handler = (e: { payload: unknown }) => void;

function installHost() {
  const listeners = new Map<string, Handler[]>();
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const w = window as unknown as Record<string, unknown>;
  delete w.__TAMBLEWICK_MIDI__;
  w.__TAMBLEWICK_HOST__ = {
    invoke: async (name: string, args: Record<string, unknown>) => {
      calls.push({ name, args });
      return null;
    },
    listen: (name: string, handler: Handler) => {
      listeners.set(name, [...(listeners.get(name) ?? []), handler]);
      return () => undefined;
    },
  };
  new Function(script)();
  const emit = (name: string, payload: unknown) =>
    listeners.get(name)?.forEach((h) => h({ payload }));
  return { calls, emit };
}

const ports = (inputs: string[], outputs: string[]) => ({
  inputs: inputs.map((id) => ({ id, name: `Port ${id}` })),
  outputs: outputs.map((id) => ({ id, name: `Port ${id}` })),
});

describe('the injected Web MIDI', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('hands out the access only after the first port list, with System Exclusive on', async () => {
    const host = installHost();
    let resolved = false;
    const pending = navigator.requestMIDIAccess().then((a) => {
      resolved = true;
      return a;
    });
    await vi.advanceTimersByTimeAsync(5000);
    expect(resolved).toBe(false);
    host.emit('midi://ports', ports(['in1'], ['out1']));
    const access = await pending;
    expect(access.sysexEnabled).toBe(true);
    expect([...access.inputs.keys()]).toEqual(['in1']);
    expect(access.outputs.get('out1')?.manufacturer).toBeUndefined();
    // Later requests after 10 s still succeed: the list arrived in time.
    await vi.advanceTimersByTimeAsync(10_000);
    await expect(navigator.requestMIDIAccess()).resolves.toBe(access);
  });

  it('fails every request once 10 s pass without a port list, even if one comes later', async () => {
    const host = installHost();
    const first = navigator.requestMIDIAccess();
    const check = expect(first).rejects.toThrow('Failed to initialise WebMIDI');
    await vi.advanceTimersByTimeAsync(10_000);
    await check;
    host.emit('midi://ports', ports(['in1'], []));
    await expect(navigator.requestMIDIAccess()).rejects.toThrow('Failed to initialise WebMIDI');
  });

  it('fails at once, and for good, when the host reports that the system has no MIDI', async () => {
    const host = installHost();
    const first = navigator.requestMIDIAccess();
    host.emit('midi://ports', { inputs: [], outputs: [], available: false });
    await expect(first).rejects.toMatchObject({
      name: 'NotSupportedError',
      message: 'MIDI is not available on this system',
    });
    host.emit('midi://ports', ports(['in1'], []));
    await expect(navigator.requestMIDIAccess()).rejects.toThrow('MIDI is not available');
  });

  it('opens an input on its first handler and an output on its first send, in order', async () => {
    const host = installHost();
    host.emit('midi://ports', ports(['in1'], ['out1']));
    const access = await navigator.requestMIDIAccess();
    const input = access.inputs.get('in1')!;
    const output = access.outputs.get('out1')!;
    const got: number[][] = [];
    // Messages for a closed input are dropped.
    host.emit('midi://message', { id: 'in1', timestamp: Date.now(), data: [1] });
    input.onmidimessage = (e) => {
      got.push(Array.from((e as MIDIMessageEvent).data ?? []));
    };
    await vi.advanceTimersByTimeAsync(0);
    expect(input.connection).toBe('open');
    host.emit('midi://message', { id: 'in1', timestamp: Date.now(), data: [0xf0, 1, 0xf7] });
    expect(got).toEqual([[0xf0, 1, 0xf7]]);

    output.send([0x90, 60, 100]);
    output.send(new Uint8Array([0x80, 60, 0]));
    await vi.advanceTimersByTimeAsync(0);
    expect(host.calls.map((c) => c.name)).toEqual([
      'plugin:midi|open_input',
      'plugin:midi|open_output',
      'plugin:midi|output_send',
      'plugin:midi|output_send',
    ]);
    expect(host.calls[2].args).toEqual({ id: 'out1', data: [0x90, 60, 100] });
    expect(() => output.send([300])).toThrow(TypeError);

    // Once open, a send reaches the host in the same task, ahead of anything the page does
    // next, and sends stay in order.
    output.send([0x90, 62, 100]);
    output.send([0x80, 62, 0]);
    expect(host.calls.slice(4).map((c) => c.args.data)).toEqual([
      [0x90, 62, 100],
      [0x80, 62, 0],
    ]);
  });

  it('reports vanished and returning ports as state changes, with new port objects', async () => {
    const host = installHost();
    host.emit('midi://ports', ports(['in1'], ['out1']));
    const access = await navigator.requestMIDIAccess();
    const changes: string[] = [];
    access.onstatechange = (e) => {
      const port = (e as MIDIConnectionEvent).port!;
      changes.push(`${port.id}:${port.state}`);
    };
    const output = access.outputs.get('out1')!;
    host.emit('midi://ports', ports(['in1'], []));
    expect(changes).toEqual(['out1:disconnected']);
    expect(access.outputs.has('out1')).toBe(false);
    expect(() => output.send([0x90, 1, 1])).toThrow('MIDIOutput is disconnected');
    host.emit('midi://ports', ports(['in1'], ['out1']));
    expect(changes).toEqual(['out1:disconnected', 'out1:connected']);
    expect(access.outputs.get('out1')).not.toBe(output);
  });
});
