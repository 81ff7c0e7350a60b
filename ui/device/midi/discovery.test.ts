import { afterEach, describe, expect, it, vi } from 'vitest';
import { getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import {
  DeviceEmulator,
  FakeMidiAccess,
  FakeMidiInput,
  FakeMidiOutput,
  plugEmulator,
} from '../../testing/device-emulator';
import { DeviceConnectionManager } from './DeviceConnectionManager';
import type { EPDevice } from './EPDevice';
import { MidiTransport } from './MidiTransport';
import { isEPDeviceName, matchOutputPort, normalizePortName } from './portNames';

const input = (name: string, manufacturer?: string) =>
  new FakeMidiInput(`in-${name}`, name, manufacturer);
const output = (name: string, id = `out-${name}`, manufacturer?: string) =>
  new FakeMidiOutput(id, name, manufacturer, () => {});

describe('port names', () => {
  it.each([
    ['EP-133 MIDI In', 'EP-133 MIDI Out'],
    ['EP-40 Riddim MIDI Input', 'EP-40 Riddim'],
    ['  EP-1320   Medieval  in', 'ep-1320 medieval OUTPUT'],
  ])('pairs "%s" with "%s"', (inName, outName) => {
    expect(normalizePortName(inName)).toBe(normalizePortName(outName));
    expect(matchOutputPort(input(inName), [output('Keystep'), output(outName)])?.name).toBe(
      outName,
    );
  });

  it('gives none for an empty name', () => {
    expect(normalizePortName('   ')).toBeNull();
    expect(normalizePortName(undefined)).toBeNull();
  });

  it.each([
    ['K.O. II', true],
    ['EP-99 Synth', true],
    ['ep 1320', true],
    ['Medieval', true],
    ['Keystep', false],
    ['Deep 20', false],
    ['', false],
  ])('treats "%s" as an EP device: %s', (name, expected) => {
    expect(isEPDeviceName(name)).toBe(expected);
  });

  it('breaks a tie of same-named outputs by manufacturer, else takes the first', () => {
    const outs = [output('EP-133', 'o1', 'Other'), output('EP-133', 'o2', 'Teenage Engineering')];
    expect(matchOutputPort(input('EP-133', 'Teenage Engineering'), outs)?.id).toBe('o2');
    expect(matchOutputPort(input('EP-133', 'Nobody'), outs)?.id).toBe('o1');
    expect(matchOutputPort(input('EP-133'), outs)?.id).toBe('o1');
  });
});

function installAccess(access: FakeMidiAccess) {
  vi.stubGlobal('navigator', { requestMIDIAccess: async () => access });
}

function recordEvents(manager: DeviceConnectionManager) {
  const events: string[] = [];
  for (const name of ['deviceConnected', 'deviceReconnected', 'deviceDisconnected'] as const) {
    manager.addEventListener(name, (d: EPDevice) => events.push(`${name}:${d.name}`));
  }
  return events;
}

describe('DeviceConnectionManager', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('finds EP devices with a matching output, skipping other ports and lone inputs', async () => {
    const access = new FakeMidiAccess();
    plugEmulator(access, new DeviceEmulator({ model: 'EP-133' }));
    access.addPort(input('Keystep'));
    access.addPort(output('Keystep'));
    access.addPort(input('EP-40 lonely'));
    installAccess(access);
    const manager = new DeviceConnectionManager();
    const events = recordEvents(manager);
    await manager.initialize();
    expect(events).toEqual(['deviceConnected:EP-133']);
    expect(manager.getDevices()[0].manufacturer).toBe('Teenage Engineering');
    manager.cleanup();
  });

  it('reports an unplug exactly once, a replug as a new device, and nothing after disconnect', async () => {
    const access = new FakeMidiAccess();
    const handle = plugEmulator(access, new DeviceEmulator({ model: 'EP-1320' }));
    installAccess(access);
    const manager = new DeviceConnectionManager();
    const events = recordEvents(manager);
    await manager.initialize();
    handle.unplug();
    await manager.scanDevices();
    expect(events).toEqual(['deviceConnected:EP-1320', 'deviceDisconnected:EP-1320']);
    handle.replug();
    await manager.scanDevices();
    expect(events.at(-1)).toBe('deviceConnected:EP-1320');
    manager.disconnect();
    handle.unplug();
    await manager.scanDevices();
    expect(events).toHaveLength(3);
  });

  it('reports a port replaced under the same id as a reconnect', async () => {
    const access = new FakeMidiAccess();
    const a = input('EP-40');
    access.addPort(a);
    access.addPort(output('EP-40'));
    installAccess(access);
    const manager = new DeviceConnectionManager();
    const events = recordEvents(manager);
    await manager.initialize();
    access.inputs.set(a.id, input('EP-40'));
    await manager.scanDevices();
    expect(events).toEqual(['deviceConnected:EP-40', 'deviceReconnected:EP-40']);
    manager.cleanup();
  });

  it('rescans every 2 s and announces a forgotten device again', async () => {
    vi.useFakeTimers();
    const access = new FakeMidiAccess();
    installAccess(access);
    const manager = new DeviceConnectionManager();
    const events = recordEvents(manager);
    await manager.initialize();
    const lateIn = input('EP-133');
    const lateOut = output('EP-133');
    access.inputs.set(lateIn.id, lateIn);
    access.outputs.set(lateOut.id, lateOut);
    await vi.advanceTimersByTimeAsync(2000);
    expect(events).toEqual(['deviceConnected:EP-133']);
    manager.invalidateDevice('in-EP-133');
    await manager.scanDevices();
    expect(events).toEqual(['deviceConnected:EP-133', 'deviceConnected:EP-133']);
    manager.cleanup();
  });

  it('fails to initialise without Web MIDI and when access is refused', async () => {
    vi.stubGlobal('navigator', {});
    await expect(new DeviceConnectionManager().initialize()).rejects.toThrow(
      'WebMIDI not supported in this browser',
    );
    vi.stubGlobal('navigator', {
      requestMIDIAccess: async () => {
        throw Object.assign(new Error('nope'), { name: 'SecurityError' });
      },
    });
    await expect(new DeviceConnectionManager().initialize()).rejects.toThrow(
      'MIDI access denied by user',
    );
  });
});

describe('MidiTransport statics', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('lists every input with a matching output, without a name filter', async () => {
    const access = new FakeMidiAccess();
    plugEmulator(access, new DeviceEmulator({ model: 'EP-40' }));
    access.addPort(input('Keystep'));
    access.addPort(output('Keystep'));
    installAccess(access);
    const devices = await MidiTransport.getAvailableDevices();
    expect(devices.map((d) => [d.name, d.manufacturer])).toEqual([
      ['EP-40', 'Unknown'],
      ['Keystep', 'Unknown'],
    ]);
    expect(await MidiTransport.initialize()).toBe(true);
  });

  it('answers false and an empty list when MIDI is unavailable', async () => {
    vi.stubGlobal('navigator', {});
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await MidiTransport.initialize()).toBe(false);
    expect(await MidiTransport.getAvailableDevices()).toEqual([]);
    expect(errors).toHaveBeenCalledWith('Native WebMIDI not supported in this browser');
    errors.mockRestore();
  });

  it.each([
    [
      'a computer without MIDI, as a warning',
      new DOMException('no MIDI', 'NotSupportedError'),
      'warn',
      'NotSupportedError: no MIDI',
    ],
    ['any other refusal, as an error', new Error('refused'), 'error', 'refused'],
    [
      'a refused permission, as an error',
      new DOMException('Permission denied', 'NotAllowedError'),
      'error',
      'NotAllowedError: Permission denied',
    ],
  ] as const)('logs a failed start-up on %s', async (_, failure, level, text) => {
    vi.stubGlobal('navigator', { requestMIDIAccess: () => Promise.reject(failure) });
    const before = getSessionLogEntries().length;
    const quiet = vi.spyOn(console, level).mockImplementation(() => {});
    expect(await MidiTransport.initialize()).toBe(false);
    const entry = getSessionLogEntries().slice(before).at(-1);
    expect(entry?.level).toBe(level);
    expect(entry?.message).toBe(`[Transport] WebMIDI init failed: ${text}`);
    // The console line names the exception rather than printing the object.
    expect(quiet).toHaveBeenCalledWith(`Failed to initialize native WebMIDI: ${text}`);
    quiet.mockRestore();
  });
});
