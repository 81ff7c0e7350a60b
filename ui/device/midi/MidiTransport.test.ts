import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeMidiAccess, FakeMidiInput, FakeMidiOutput } from '../../testing/device-emulator';
import { getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import { buildGreetingMessage, buildFileListMessage } from '../protocol/builders';
import { errorKind } from '../../core/diagnostics/errors';
import { DeviceDisconnectedError } from '../sysex/errors';
import { connectedSession, deviceOf, emulatorSession } from '../testing/emulatorSession';
import { MidiTransport } from './MidiTransport';
import type { MidiAccessLike } from './webMidi';

afterEach(() => {
  vi.useRealTimers();
});

/** A peer the test answers by hand, for replies no well-behaved device would send. */
async function manualPeer() {
  const access = new FakeMidiAccess();
  const frames: Uint8Array[] = [];
  const input = new FakeMidiInput('in', 'EP-133', undefined);
  const output = new FakeMidiOutput('out', 'EP-133', undefined, (bytes) => {
    frames.push(bytes);
    if (bytes[1] === 0x7e)
      queueMicrotask(() => input.deliver(Uint8Array.of(0xf0, 0x7e, 0x00, 0x06, 0x02, 0xf7)));
  });
  access.addPort(input);
  access.addPort(output);
  const transport = new MidiTransport();
  transport.setAccessResolver(() => access as unknown as MidiAccessLike);
  await transport.connect({ input, output });
  const reply = (session2: number, counter: number, body: number[] = [1, 0]) =>
    input.deliver(
      Uint8Array.of(0xf0, 0x00, 0x20, 0x76, 0x00, 0x40, session2, counter, ...body, 0xf7),
    );
  return { access, input, output, transport, frames, reply };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('MidiTransport requests', () => {
  it('numbers frames 0..127 and wraps to 0, still matching replies after the wrap', async () => {
    const { transport, emulator } = await connectedSession();
    for (let i = 0; i < 127; i++) await transport.sendRequest(buildGreetingMessage());
    const counters = emulator.requests.map((r) => r.counter);
    expect(counters.slice(0, 3)).toEqual([0, 1, 2]);
    expect(counters[127]).toBe(127);
    expect(counters[128]).toBe(0);
    expect(counters).toHaveLength(129);
  });

  it('frames the reply as [body 0, status, unpacked data]', async () => {
    const { reply, transport, frames } = await manualPeer();
    const pending = transport.sendRequest([0x05, 0x00, 0x04]);
    await settle();
    expect([...frames.at(-1)!]).toEqual([
      0xf0, 0x00, 0x20, 0x76, 0x00, 0x40, 0x79, 0x00, 0x05, 0x00, 0x04, 0xf7,
    ]);
    reply(0x39, 0, [0x05, 0x00, 0x01, 0x01, 0x02]);
    expect([...(await pending)]).toEqual([0x05, 0x00, 0x81, 0x02]);
  });

  it.each([
    ['a reply with an earlier counter', 'staleCounter'],
    ['a reply under another device id', 'wrongDeviceId'],
    ['no reply at all', 'drop'],
  ] as const)('ignores %s and times out after exactly 60 s', async (_label, kind) => {
    const { transport, emulator } = await connectedSession();
    await transport.sendRequest(buildGreetingMessage());
    vi.useFakeTimers();
    emulator.addFault({ when: { command: 1 }, action: { kind } });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const outcome = transport.sendRequest(buildGreetingMessage()).then(
      () => 'resolved',
      (e: Error) => e.message,
    );
    await vi.advanceTimersByTimeAsync(59_999);
    let settled = false;
    void outcome.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('Request timed out after 60000ms');
    expect(errors).toHaveBeenCalledWith('[MidiTransport] SYSEX timeout - Command: 1');
    expect(getSessionLogEntries().at(-1)?.message).toBe(
      '[Transport] SYSEX timeout: cmd=0x1, timeout=60000ms',
    );
    errors.mockRestore();
    vi.useRealTimers();
    // Nothing is retried; the next request simply carries the next counter.
    await expect(transport.sendRequest(buildGreetingMessage())).resolves.toBeInstanceOf(Uint8Array);
  });

  it('matches a session2 override of 124 only with byte 6 = 0x3C', async () => {
    const { reply, transport, frames } = await manualPeer();
    const pending = transport.sendRequest([0x01], { session2Override: 124 });
    let done = false;
    void pending.then(() => (done = true));
    await settle();
    expect(frames.at(-1)![6]).toBe(0x7c);
    reply(0x39, 0);
    await settle();
    expect(done).toBe(false);
    reply(0x3c, 0, [0x01, 0x00]);
    await expect(pending).resolves.toEqual(Uint8Array.of(0x01, 0x00));
  });

  it('takes an override modulo 128', async () => {
    const { transport, frames, reply } = await manualPeer();
    const pending = transport.sendRequest([0x01], { session2Override: 0x80 + 0x7c });
    await settle();
    expect(frames.at(-1)![6]).toBe(0x7c);
    reply(0x3c, 0);
    await expect(pending).resolves.toBeDefined();
  });

  it('sends queued requests in issue order, one at a time', async () => {
    const { transport, emulator } = await connectedSession();
    const before = emulator.requests.length;
    await Promise.all([
      transport.sendRequest(buildFileListMessage(0, 0)),
      transport.sendRequest(buildFileListMessage(1000, 0)),
      transport.sendRequest(buildFileListMessage(2000, 0)),
    ]);
    expect(emulator.requests.slice(before).map((r) => r.counter)).toEqual([2, 3, 4]);
  });

  it('fails the waiting request and the two queued behind it when the transport disconnects', async () => {
    const { transport, emulator } = await connectedSession();
    emulator.addFault({ when: { command: 5 }, action: { kind: 'drop' } });
    const outcomes = [0, 1, 2].map((i) =>
      transport.sendRequest(buildFileListMessage(0, i)).then(
        () => 'resolved',
        (e: Error) => `${errorKind(e) === 'device-gone' ? 'lost' : 'error'}: ${e.message}`,
      ),
    );
    await settle();
    transport.disconnect();
    // All three find the device gone: the waiting one lost it, the queued ones find none.
    expect(await Promise.all(outcomes)).toEqual([
      'lost: Transport disconnected mid-request',
      'lost: Not connected to a device',
      'lost: Not connected to a device',
    ]);
    expect(emulator.requests.filter((r) => r.command === 5 && r.sub === 4)).toHaveLength(1);
  });

  it('fails the pending and queued requests at once when the device vanishes mid-request', async () => {
    const { transport, emulator, device } = await connectedSession();
    vi.useFakeTimers();
    emulator.addFault({ when: { command: 5 }, action: { kind: 'disconnect' } });
    const outcomes = [0, 1, 2].map((i) =>
      transport.sendRequest(buildFileListMessage(0, i)).then(
        () => 'resolved',
        (e: Error) => `${errorKind(e) === 'device-gone' ? 'lost' : 'error'}: ${e.message}`,
      ),
    );
    // No timer is advanced: nothing waits for the 60 s time-out.
    const results = await Promise.all(outcomes);
    expect(device.isPlugged).toBe(false);
    const inputGone = `lost: MIDI input ${device.input.id} no longer present in midiAccess`;
    expect(results).toEqual([inputGone, inputGone, inputGone]);
  });

  it('classifies a send on a vanished output as a lost connection', async () => {
    const { transport, device } = await connectedSession();
    device.output.state = 'disconnected';
    const error = await transport.sendRequest(buildGreetingMessage()).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DeviceDisconnectedError);
    expect(errorKind(error)).toBe('device-gone');
    expect((error as Error).message).toBe('MIDI send failed: MIDIOutput is disconnected');
  });

  it('refuses without a connection and when a port left the access', async () => {
    await expect(new MidiTransport().sendRequest([1])).rejects.toThrow('Not connected to a device');
    const { transport, access, device } = await connectedSession();
    access.outputs.delete(device.output.id);
    await expect(transport.sendRequest([1])).rejects.toThrow(
      `MIDI output ${device.output.id} no longer present in midiAccess`,
    );
    transport.setAccessResolver(() => null);
    await expect(transport.sendRequest([1])).rejects.toThrow(
      'No MIDI access available; transport cannot resolve input port',
    );
  });

  it('sendWithoutWaiting frames and sends with the next counter', async () => {
    const { transport, emulator } = await connectedSession();
    transport.sendWithoutWaiting(buildGreetingMessage());
    expect(emulator.requests.at(-1)).toMatchObject({ command: 1, counter: 2 });
    expect(() => new MidiTransport().sendWithoutWaiting([1])).toThrow('Not connected to a device');
  });
});

describe('MidiTransport connect and identity', () => {
  it('learns the device id from the identity reply and addresses frames to it', async () => {
    const { transport, emulator } = await connectedSession({ deviceId: 5 });
    expect(transport.deviceId).toBe(5);
    await expect(transport.sendRequest(buildGreetingMessage())).resolves.toBeDefined();
    expect(emulator.requests.length).toBeGreaterThan(0);
  });

  it('keeps the current device id when no identity reply comes within 1 s', async () => {
    vi.useFakeTimers();
    const { transport, epDevice } = emulatorSession({ answersIdentity: false });
    transport.deviceId = 3;
    let connected = false;
    void transport.connect(epDevice).then(() => (connected = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(connected).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(connected).toBe(true);
    expect(transport.deviceId).toBe(3);
  });

  it('opens both ports, resets the counter and refuses a device missing a port', async () => {
    const { transport, epDevice, device } = emulatorSession();
    transport.session.messageCounter = 40;
    await transport.connect(epDevice);
    expect(device.input.connection).toBe('open');
    expect(device.output.connection).toBe('open');
    expect(transport.session.messageCounter).toBe(0);
    expect(transport.isConnected()).toBe(true);
    await expect(transport.connect({ input: device.input })).rejects.toThrow(
      'Device must have both input and output',
    );
  });

  it('caches a private access holding just the device ports when no resolver was set', async () => {
    const { device } = emulatorSession();
    const transport = new MidiTransport();
    await transport.connect(deviceOf(device));
    expect(transport.isConnected()).toBe(true);
    expect(transport.resolveInput()).toBe(device.input);
  });
});
